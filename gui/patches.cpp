/*
 * Fetches a patch by number and stores it as a .tar.Z file. The number is typed, or copied from
 * the selected row by select_patch; retrieve_patch checks it and retrieve_one_patch does the
 * fetching. Messages about bad input appear in the popup's own footer, not in the main window.
 */
#include "gui/patches.h"

#include <unistd.h>

#include <sstream>

#include "uilib/footer.h"

namespace gui {
namespace {

using platform::formatted;
using platform::translate;

constexpr int lowest_number = 100001;
constexpr int highest_number = 999998;
constexpr char fallback_directory[] = "/tmp";

}  // namespace

Patches::Patches(Context& context, const ResultList& list, Transfer& transfer)
    : context_(context), list_(list), transfer_(transfer), window_(context.window.frame) {
  transfer_.hold_also(window_.frame);
  context_.window.get_patch_button.set_on_press([this] { show_patch_popup(); });
  window_.patchid.set_on_return([this] { retrieve_patch(); });
  window_.pload_button.set_on_press([this] { select_patch(); });
  window_.retrieve_patch_button.set_on_press([this] { retrieve_patch(); });
  window_.dismiss_patch_button.set_on_press([this] { window_.frame.hide(); });
}

// The number and the footer are emptied each time, but the save directory is left as it was last
// set.
void Patches::show_patch_popup() {
  window_.patchid.set_text("");
  window_.frame.set_left_footer("");
  window_.frame.set_pinned(true);
  uilib::show_centred(context_.window.frame, window_.frame);
  window_.patchid.focus();
}

void Patches::select_patch() {
  const auto* hit = list_.selected();
  if (hit == nullptr) return flash(translate("Nothing selected!"));
  if (hit->coll != "patches") return flash(translate("Selected row is not a patch!"));
  window_.patchid.set_text(hit->docid);
  window_.frame.keep_up();
}

void Patches::retrieve_patch() {
  const std::string text = window_.patchid.text();
  int number = 0;
  // Reads leading digits only, so "123456-02" gives 123456. Text without a number leaves 0, and
  // one too large for an int gives the largest int; the range test rejects both.
  std::istringstream(text) >> number;
  if (number < lowest_number || number > highest_number) {
    return flash(formatted(translate("Invalid patch ID: %s"), text.c_str()));
  }
  window_.frame.set_left_footer("");
  retrieve_one_patch(number);
}

void Patches::retrieve_one_patch(int number) {
  context_.debug.dbgprintf("Req patch, authid: %d patchid: %d\n", context_.connection.auth_id(),
                           number);
  const std::string name = std::to_string(number);
  const auto patch =
      transfer_.request(std::string(okv::patch_collection), name,
                        {.call_failed = {translate("Couldn't retrieve patch"), name},
                         .refused = {translate("Patch #"), name, "  "},
                         .not_found = formatted(translate("Patch not found(%d)."), number)});
  if (!patch) return;
  // The directory is settled only once the patch has been found. The name is made from the checked
  // number, so it holds digits alone: /tmp/123456.tar.Z.
  const std::string path = save_directory() + "/" + name + ".tar.Z";
  if (!context_.may_overwrite(path)) return;
  const int outcome =
      transfer_.receive(*patch, Destination::predictable(path), std::string(okv::patch_collection));
  context_.debug.dbgprintf("retrieve_one_patch: retreive_doc_hunk returned %d\n", outcome);
}

std::string Patches::save_directory() {
  const std::string typed = window_.savedir.text();
  if (typed.empty()) return fallback_directory;
  // The added slash makes the test fail for a plain file, even a writable one.
  if (::access((typed + "/").c_str(), W_OK) == 0) return typed;
  flash(translate("No write permission on savedir, changing to /tmp!"));
  // The field now shows the directory really used, and the next retrieval starts from it.
  window_.savedir.set_text(fallback_directory);
  return fallback_directory;
}

void Patches::flash(const std::string& text) {
  uilib::flash(window_.frame, text);
  window_.frame.keep_up();
}

}  // namespace gui
