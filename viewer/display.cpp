/*
 * Shows one document at a time in a text, PostScript or picture view and routes paging to the view
 * that has pages. `view_file` records the document, puts the old views away, loads the new one and
 * then fills in the title and fields. Printing, saving and mailing read the same `document_`, so
 * it names the requested file even after a failed load. The PostScript and picture views are set
 * up on first use and then kept.
 */
#include "viewer/display.h"

#include <sys/stat.h>
#include <unistd.h>

#include "viewer/common/numbers.h"

namespace viewer {
namespace {

using platform::formatted;
using platform::translate;
using toolkit::Key;

const char* label_of(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::postscript:
      return "PostScript";
    case DocumentKind::picture:
      return "GIF";
    case DocumentKind::text:
      break;
  }
  return "TEXT";
}

}  // namespace

// The handlers capture `this`, so the display must stay at one address for as long as the window
// can call them.
DocumentDisplay::DocumentDisplay(tessel_base_objects& window, tessel_props_objects& properties,
                                 tessel_print_objects& print)
    : window_(window),
      properties_(properties),
      print_(print),
      postscript_(window, properties,
                  {.blank_display = [this] { blank_display(); },
                   .go_to_typed_page = [this] { go_to_typed_page(); }}) {
  // The view is looked up at each press, since it changes with the document.
  window_.nextpage_button.set_on_press([this] {
    if (auto* pages = pager()) pages->nextpage();
  });
  window_.prevpage_button.set_on_press([this] {
    if (auto* pages = pager()) pages->prevpage();
  });
  window_.gotopage_field.set_on_key([this](const auto& event) { return gotopage_event(event); });
}

void DocumentDisplay::view_file(const Document& document) {
  const Busy busy(window_);
  // Comes first because `complain`, `describe` and the loaders all read `document_`.
  document_ = document;
  window_.set_next_prev_buttons(document.has_next, document.has_previous);
  window_.clear_message();
  struct stat status {};
  if (::stat(document.path.c_str(), &status) != 0) {
    blank_display();
    // Blanking has just emptied these fields; they are filled again so that the user sees which
    // document is missing.
    name_document();
    return complain(translate("File not found!"));
  }

  put_away_all_but(document.kind);
  window_.show_text(document.kind == DocumentKind::text);
  switch (document.kind) {
    case DocumentKind::text:
      view_ascii_file();
      break;
    case DocumentKind::postscript:
      view_postscript_file();
      break;
    case DocumentKind::picture:
      view_gif_file();
      break;
  }
  // Has to follow the load, because the label depends on whether the picture view found a TIFF.
  describe(status.st_size);
  if (postscript_.is_ready()) postscript_.check_ps_error();
}

// The GUI removes a document's file as soon as it has sent the next, which is no fault to report.
void DocumentDisplay::complain(const std::string& problem) {
  // Both must hold: a file that is gone with no successor waiting is still reported.
  const bool superseded = ::access(document_.path.c_str(), F_OK) != 0 && next_is_waiting();
  if (!superseded) window_.notice({problem, document_.path});
}

const Driver* DocumentDisplay::postscript() const {
  // Readiness is tested before the driver is asked for anything.
  const bool open = postscript_.is_ready() && postscript_.driver().has_document();
  return open ? &postscript_.driver() : nullptr;
}

const pr_image* DocumentDisplay::picture() const {
  return pictures_ && pictures_->shown() ? &*pictures_->shown() : nullptr;
}

void DocumentDisplay::view_ascii_file() {
  window_.messages().say("Loading text file...");
  const bool loaded = window_.text.load_file(document_.path);
  window_.text.focus();
  window_.clear_message();
  if (!loaded) complain(translate("Couldn't load file!"));
}

void DocumentDisplay::view_postscript_file() {
  properties_.display({});
  // Setting up is skipped once it has worked, and tried again with the next PostScript document as
  // long as it has not.
  if (!postscript_.is_ready()) {
    window_.messages().say("Initalizing PostScript...");
    if (!postscript_.initialize_psframe()) {
      blank_display();
      window_.clear_message();
      return window_.notice({translate("Couldn't initialize PostScript!")});
    }
  }
  window_.messages().say("Loading PostScript document...");
  const bool opened = postscript_.newfile(document_.path);
  window_.clear_message();
  if (!opened) {
    blank_display();
    complain(translate("Couldn't open file"));
  }
}

void DocumentDisplay::view_gif_file() {
  if (!pictures_) {
    window_.messages().say("Initializing GIF viewer...");
    pictures_.emplace(window_);
  }
  window_.messages().say("Loading GIF file...");
  // On failure the footer holds the reason, so only success clears it.
  if (pictures_->loadfile(document_.path)) return window_.clear_message();
  // Blanking may resize the window, which wipes the footer.
  const auto reason = window_.base.left_footer();
  blank_display();
  window_.base.set_left_footer(reason);
  complain(translate("Couldn't load file!"));
}

void DocumentDisplay::put_away_all_but(DocumentKind kind) {
  if (pictures_) pictures_->put_away();
  // For another PostScript document the view stays, and `newfile` replaces what it shows. The
  // picture view is put away in either case.
  if (kind != DocumentKind::postscript && postscript_.is_ready()) postscript_.put_away();
  window_.text.clear();
  window_.disable_paging();
  // `PrintCommand::open` offers the pages again if the document is PostScript.
  print_.offer_pages(false);
}

void DocumentDisplay::blank_display() {
  // Naming the text kind puts both other views away. `document_` is left alone, so `complain` can
  // still name the file.
  put_away_all_but(DocumentKind::text);
  window_.show_text(true);
  window_.size_field.set_text("");
  window_.collection_field.set_text("");
  window_.document_field.set_text("");
  window_.base.set_title(formatted(translate("%s <invalid document>"), program_title));
}

void DocumentDisplay::describe(std::uintmax_t size) {
  // The TIFF test comes first, since `label_of` calls every picture "GIF".
  const char* label = pictures_ && pictures_->is_tiff() ? "TIFF" : label_of(document_.kind);
  window_.base.set_title(formatted(translate("%s Viewing %s file (%s)"), program_title, label,
                                   document_.path.c_str()));
  window_.size_field.set_text(std::to_string(size));
  name_document();
}

void DocumentDisplay::name_document() {
  window_.collection_field.set_text(document_.collection);
  window_.document_field.set_text(document_.name);
}

// Null for text and for a document that failed to open, so callers must check it.
Pager* DocumentDisplay::pager() {
  if (postscript() != nullptr) return &postscript_;
  return picture() != nullptr ? &*pictures_ : nullptr;
}

bool DocumentDisplay::gotopage_event(const toolkit::KeyEvent& event) {
  auto* pages = pager();
  // False leaves the key to the field itself, which is also how digits get typed.
  if (pages == nullptr) return false;
  if (event.key == Key::enter || event.character == '\n') {
    go_to_typed_page();
  } else if (event.key == Key::page_down || event.character == ' ') {
    // A space turns the page instead of getting into the number.
    pages->nextpage();
  } else if (event.key == Key::page_up) {
    pages->prevpage();
  } else if (event.key == Key::home) {
    pages->first_page();
  } else if (event.key == Key::end) {
    pages->last_page();
  } else {
    return false;
  }
  return true;
}

void DocumentDisplay::go_to_typed_page() {
  const auto typed = window_.gotopage_field.text();
  // Checked here too, since the PostScript view calls this without passing through
  // `gotopage_event`.
  if (typed.empty() || pager() == nullptr) return;
  // "12" goes to page 12 and "abc" passes 0 on to the view.
  pager()->gotopage(page_number_in(typed));
  window_.gotopage_field.set_text("");
}

}  // namespace viewer
