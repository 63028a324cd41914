/*
 * Turns the bits of a hit's doctype into the form to show and the name of its file on the server,
 * without keeping any state.
 */
#include "gui/core/document_forms.h"

#include <algorithm>
#include <array>

namespace gui {
namespace {

using enum DocumentForm;

constexpr std::array displayable_best_first{postscript, picture, ascii, description};

}  // namespace

const char* type_word(DocumentForm form) {
  using Word = std::pair<DocumentForm, const char*>;
  constexpr Word words[] = {{ascii, "ascii"},         {postscript, "postscript"},
                            {binary, "binary"},       {frame, "frame"},
                            {interleaf, "interleaf"}, {description, "description"},
                            {quillon, "quillon"},     {picture, "picture"}};
  // Each enumerator has an entry in the table, so the search cannot miss; a form added without one
  // would dereference the end.
  return std::ranges::find(words, form, &Word::first)->second;
}

bool can_be_displayed(DocumentForm form) {
  return std::ranges::count(displayable_best_first, form) != 0;
}

std::optional<DocumentForm> obvious_form(const result_entry& hit) {
  // Has to come first: available_forms leaves quillon out, so a doctype of 64 would otherwise pass
  // for plain text.
  if (offers(hit, quillon)) return quillon;
  if (offers_only(hit, ascii) || available_forms(hit).empty()) return ascii;
  return std::nullopt;
}

std::optional<DocumentForm> best_form(const result_entry& hit) {
  if (const auto form = obvious_form(hit)) return form;
  // A doctype of 3 offers ascii and postscript and gives postscript; 12, which is binary and
  // frame, gives nothing.
  for (const auto form : displayable_best_first) {
    if (offers(hit, form)) return form;
  }
  return std::nullopt;
}

std::vector<DocumentForm> available_forms(const result_entry& hit) {
  std::vector forms{description, ascii, postscript, binary, frame, interleaf, picture};
  std::erase_if(forms, [&hit](DocumentForm form) { return !offers(hit, form); });
  return forms;
}

std::string document_name(const result_entry& hit, DocumentForm form) {
  if (hit.doctype == 0) return hit.path;
  if (form == description) return "descriptions/" + hit.docid + ".desc";
  return "documents/" + hit.docid + "." + type_word(form) + (form == picture ? "" : ".Z");
}

}  // namespace gui
