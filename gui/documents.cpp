/*
 * Takes a row of the result list to a viewer or to a file. Return, a double click, the display
 * menu and the viewers' step requests lead to open_row, which settles the form of the document or
 * asks for it through the chooser. load_document then opens a Quillon link or has the file
 * fetched, and display_document runs once the file is there. The chooser's handlers work on
 * offered_, while stepping counts from DocRow_.
 */
#include "gui/documents.h"

#include "gui/core/quillon.h"
#include "gui/core/z_codec.h"
#include "uilib/footer.h"

namespace gui {

using platform::formatted;
using platform::translate;

// The handlers capture this and are stored in the window and the viewers, which belong to others.
// The object must therefore stay at one address for as long as they can fire.
Documents::Documents(Context& context, const SearchForm& form, ResultList& list, Transfer& transfer,
                     Viewers& viewers)
    : context_(context),
      form_(form),
      list_(list),
      transfer_(transfer),
      viewers_(viewers),
      chooser_(context.window.frame) {
  auto& window = context_.window;
  window.on_result_return = [this](int row) { open_row(row, ViewerWindow::same); };
  window.on_result_select = [this](int row, toolkit::EventTime time) {
    if (double_click_.completes(row, time)) open_row(row, ViewerWindow::same);
  };
  // With rows listed but none selected the entry stays available, and display_selected reports the
  // lack. A hit that offers only Quillon never reaches a viewer, so a new one would be no use to
  // it.
  const auto needs_a_viewer = [this] {
    const auto* hit = list_.selected();
    return !list_.empty() && !(hit && offers_only(*hit, DocumentForm::quillon));
  };
  window.display_button.set_menu(
      {.entries = {{translate("display"), [this] { display_selected(ViewerWindow::same); },
                    [this] { return !list_.empty(); }},
                   {translate("in new viewer"), [this] { display_selected(ViewerWindow::fresh); },
                    needs_a_viewer}}});
  viewers_.on_step = [this](int step) { get_new_document(step); };

  chooser_.availdocs_setting.set_on_choice([this](int) {
    chooser_.choosedoc_display_button.set_active(can_be_displayed(chosen_form()));
  });
  chooser_.choosedoc_display_button.set_on_press([this] { choosedoc_display(); });
  chooser_.choosedoc_retrieve_button.set_on_press([this] { choosedoc_retrieve(); });
  chooser_.choosedoc_abort_button.set_on_press([this] { choosedoc_abort(); });
  chooser_.frame.on_close = [this] { choosedoc_abort(); };
}

void Documents::display_selected(ViewerWindow window) {
  const auto row = list_.selected_row();
  if (!row) return context_.flash(translate("Nothing to display!"));
  open_row(*row, window);
}

// Counts from the row last loaded, not from the selection. With 5 rows and row 4 loaded, a step of
// 1 gives 5 and is refused; so is a step of -1 from row 0.
void Documents::get_new_document(int step) {
  const int row = DocRow_ + step;
  if (row < 0 || row >= list_.size()) {
    context_.debug.dbgprintf("Invalid file number requested!\n");
    return context_.msg("");
  }
  list_.select(row);
  open_row(row, ViewerWindow::same);
}

void Documents::open_row(int row, ViewerWindow window) {
  // The viewer can ask for a row while another is still being chosen or fetched.
  hide_chooser();
  transfer_.make_way();
  const Opening opening{row, list_.results().at(row), window};
  // With autoDisplay the best form is taken unasked, otherwise only an obvious one. If the
  // function used yields no form, the user is asked.
  const auto form =
      context_.preferences.autoDisplay ? best_form(opening.hit) : obvious_form(opening.hit);
  if (form) return load_document(opening, *form);
  prompt_for_doctype(opening);
}

void Documents::prompt_for_doctype(const Opening& opening) {
  // Has to come before chosen_form below, which looks the chooser's value up among the forms of
  // offered_.
  offered_ = opening;
  std::vector<std::string> words;
  for (const auto form : available_forms(opening.hit))
    words.emplace_back(translate(type_word(form)));
  chooser_.offer(words);
  chooser_.choosedoc_display_button.set_active(can_be_displayed(chosen_form()));
  context_.window.frame.set_busy(true);
  chooser_.frame.set_pinned(true);
  uilib::show_centred(context_.window.frame, chooser_.frame);
}

// The value is an index into the words offered, which prompt_for_doctype made from available_forms
// in the same order: 0 is the first form. at() throws if the value is out of range.
DocumentForm Documents::chosen_form() const {
  return available_forms(offered_.hit).at(chooser_.availdocs_setting.value());
}

void Documents::choosedoc_display() {
  hide_chooser();
  load_document(offered_, chosen_form());
}

void Documents::choosedoc_retrieve() {
  hide_chooser();
  // The hit and the form are copied now, because offered_ and the chooser may hold another
  // document by the time a path is picked. The callback returns false only when overwriting is
  // declined; a failed request still returns true.
  const auto save_doc_to_file = [this, hit = offered_.hit, form = chosen_form()](const auto& path) {
    if (!context_.may_overwrite(path, "Abort retrieve")) return false;
    if (const auto document = request(hit, form)) {
      log_outcome(transfer_.receive(*document, Destination::chosen(path), type_word(form)));
    }
    return true;
  };
  context_.choose_file(uilib::ChooserAction::save, save_doc_to_file);
}

void Documents::choosedoc_abort() {
  hide_chooser();
  context_.flash(translate("Document retrieval aborted!"));
}

// Ends the busy state that prompt_for_doctype set on the main window, so each way out of the
// chooser must pass through here.
void Documents::hide_chooser() {
  chooser_.frame.hide();
  context_.window.frame.set_busy(false);
}

void Documents::load_document(const Opening& opening, DocumentForm form) {
  // Set before anything is fetched, so that stepping goes on past a failure: if row 3 cannot be
  // fetched, a step of 1 asks for row 4. An aborted choice, or one retrieved to a file, leaves it
  // unchanged.
  DocRow_ = opening.row;
  if (form == DocumentForm::quillon) return open_quillon_link(opening.hit);
  const auto document = request(opening.hit, form);
  if (!document) return context_.msg("");
  // The callback holds copies of opening and form, since the parameters are references that may be
  // gone when the file is complete.
  log_outcome(transfer_.receive(
      *document, Destination::temporary(), type_word(form),
      [=, this](const std::string& file) { display_document(opening, form, file); }));
}

void Documents::log_outcome(int outcome) {
  context_.debug.dbgprintf("load_document: retreive_doc_hunk returned %d\n", outcome);
}

// Hands over the texts for all three kinds of failure along with the request, so callers need only
// test for an empty result.
std::optional<okv::okv_doc_return> Documents::request(const result_entry& hit, DocumentForm form) {
  const std::string name = document_name(hit, form);
  context_.debug.dbgprintf("Req doc. - Auth: %d.  Cname: %s.  Path: %s\n",
                           context_.connection.auth_id(), hit.coll.c_str(), name.c_str());
  return transfer_.request(
      hit.coll, name,
      {.call_failed = {translate("Couldn't retrieve "), hit.coll, name, "  "},
       .refused = {hit.coll, name, "  "},
       .not_found = formatted(translate("File not found (%s)."), name.c_str())});
}

void Documents::open_quillon_link(const result_entry& hit) {
  const uilib::BusyScope busy(context_.window.frame);
  const char* link = hit.path.c_str();
  context_.debug.dbgprintf("Opening Quillon document \"%s\"\n", link);
  context_.msg(formatted(translate("Opening Quillon document %s"), link));
  if (start_ql(hit.coll, hit.path)) return context_.msg("");
  context_.debug.dbgprintf("Couldn't open Quillon document \"%s\".\n", link);
  context_.flash(formatted(translate("Couldn't open Quillon document %s"), link));
}

void Documents::display_document(const Opening& opening, DocumentForm form,
                                 const std::string& file) {
  // Decoding is done in place, so the viewer gets the same path either way. A file without the
  // default header of `compress` goes to the viewer as it came.
  if (is_compressed_doc(file)) {
    const uilib::BusyScope busy(context_.window.frame);
    context_.msg(translate("Decompressing document..."));
    decompress_doc(file);
  }
  // In a list of 5, row 4 has no next, as 5 < 5 is false, and row 0 has no previous. The length is
  // the one at this moment, and get_new_document tests the row again when a step is asked for.
  viewers_.display_doc2({.path = file,
                         .collection = get_full_cname(form_.collections(), opening.hit.coll),
                         .title = opening.hit.path,
                         .type = type_word(form),
                         .has_next = opening.row + 1 < list_.size() ? 1 : 0,
                         .has_previous = opening.row > 0 ? 1 : 0},
                        form, opening.window);
}

}  // namespace gui
