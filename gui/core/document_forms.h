// The forms in which a document can be had, and what each is called on the server.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/core/results.h"

namespace gui {

/// The bits of a hit's `doctype`. A hit without any is a plain text file under its path.
enum class DocumentForm {
  ascii = 1,
  postscript = 2,
  binary = 4,
  frame = 8,
  interleaf = 16,
  description = 32,
  quillon = 64,  ///< Not on the server: the documentation product opens it.
  picture = 128,
};

inline bool offers(const result_entry& hit, DocumentForm form) {
  return (hit.doctype & static_cast<int>(form)) != 0;
}
inline bool offers_only(const result_entry& hit, DocumentForm form) {
  return hit.doctype == static_cast<int>(form);
}

/// The word by which the server's file names and the viewer know a form.
const char* type_word(DocumentForm form);
bool can_be_displayed(DocumentForm form);

/// The form of a hit about which there is nothing to ask.
std::optional<DocumentForm> obvious_form(const result_entry& hit);
/// Nothing when none of the hit's forms can be displayed.
std::optional<DocumentForm> best_form(const result_entry& hit);
/// In the order in which the user is offered them.
std::vector<DocumentForm> available_forms(const result_entry& hit);

std::string document_name(const result_entry& hit, DocumentForm form);

}  // namespace gui
