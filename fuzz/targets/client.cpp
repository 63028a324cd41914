// What the search GUI and the mailer read: downloads, typed queries, templates and the user's
// files.
#include "fuzz/target.h"
#include "gui/core/preferences.h"
#include "gui/core/query.h"
#include "gui/core/saved_search.h"
#include "gui/core/z_codec.h"
#include "mailer/requests/configuration.h"
#include "mailer/requests/request.h"
#include "platform/toolkit/defaults.h"
#include "tests/support/scratch.h"
#include "viewer/protocol/messages.h"

namespace fuzz {
namespace {

bool read_compressed(std::string_view input) {
  // The input serves twice: first as plain text that must survive a round trip, then as compressed
  // data. A failed decompression is unequal to the input too, so it also aborts. Empty input is
  // exempt from the round trip.
  require(input.empty() || gui::uncompress_mem(gui::compress_mem(input)) == input,
          "compressing loses nothing");
  return gui::uncompress_mem(input).has_value();
}

// The rows of a saved search hold all that can be typed.
bool read_saved_search(std::string_view input) {
  const auto form = gui::parse_saved_search(input);
  if (!form) return false;
  // This text and the fuzzy query after it only have to be produced without a crash; the verdict
  // rests on the last query having some text.
  gui::saved_search_text(*form);
  gui::create_query_string(*form, {.fuzzy = true});
  return !gui::create_query_string(*form, {.literals = {"c++"}}).text.empty();
}

bool read_results(std::string_view input) {
  using enum gui::SortKey;
  gui::Results results = gui::parse_results(input);
  // Each sort starts from the order that the previous key left, and the list is printed in the
  // order of the last one, the synopsis.
  for (const auto key : {relevance, date, collection, document_id, synopsis}) {
    gui::sort_results(results, key);
  }
  gui::print_resultslist(results);
  for (const auto& hit : results) {
    for (const auto form : gui::available_forms(hit)) {
      const viewer::doc_change_msg message{gui::document_name(hit, form), hit.coll, hit.synopsis};
      // The decoded message is dropped: whatever names and synopses the input holds, encoding and
      // decoding them must be survived, but the verdict does not depend on it.
      viewer::doc_change_msg::decode(message.encode());
    }
  }
  return !results.empty();
}

bool read_template(std::string_view input) {
  const auto form = mailer::parse_template(input, "hardware.101");
  mailer::Request request{.destination = "desk", .summary_rule = form.summary_rule};
  // Every item gets an answer under its own kind and label, so the check and the message run over
  // whatever the template asks for.
  for (const auto& item : form.items) request.answers.push_back({item.kind, item.label, "answer"});
  mailer::check_request(request);
  mailer::compose_message(request);
  // Takes the raw input and not the parsed form, so it runs even when no items were found.
  mailer::call_types_in(input);
  return !form.items.empty();
}

Inputs shipped_templates() {
  Inputs templates;
  for (const auto& [name, text] : files_in(MAIL_TEMPLATES)) {
    if (!name.starts_with('.')) templates.push_back(text);
  }
  return templates;
}

// The search GUI's settings and the mailer's are both lines of "key: value".
class UserSettings final : public Target {
 public:
  Inputs seeds() override {
    // One text for both readers: the default preferences, followed by two lines more.
    return {gui::Preferences{}.file_text() + "KTLDest: desk@example.com\nDefault/HOST: hostname\n"};
  }

  bool run(std::string_view input) override {
    const std::string path = home_.write("settings", input);
    // Built anew for each run, so that no setting from an earlier input is left behind.
    toolkit::Defaults defaults;
    defaults.merge_file(path);
    const auto preferences =
        gui::Preferences::read([&](const std::string& key) { return defaults.find(key); });
    preferences.file_text();
    mailer::Configuration configuration(path);
    // A true result of `load_database` counts as a failure here. Sound input must load and also
    // give the destination key a value.
    return !configuration.load_database() && configuration.config(mailer::destination_key);
  }

 private:
  test::ScratchDirectory home_;
};

}  // namespace

void add_client_targets(Registry& targets) {
  targets.add("compressed", read_compressed);
  targets.add("saved_search", read_saved_search,
              {"# search file version 1.0\nSupport\n1\n3\n"
               "-1\a[boot {disk* !c++}] (a \"b c\")\aentire doc\aselected\a32\n"
               "1\a[>19950131 <19960101]\adate\abugs\a31\n2\aword\aid\aall\a110\n0\a\a\a\a0\n"});
  targets.add("results", read_results,
              {"bugs\a1042\adocuments/1042\aThe disk fails\a788961600\a500\a131\n"
               "notes\aboot\aboot.txt\a\a0\a1\a0\n"});
  // The template directory is read while registering, so every call of `all_targets` reads it
  // again, whichever target is wanted.
  targets.add("mail_template", read_template, shipped_templates());
  targets.add<UserSettings>("user_settings");
}

}  // namespace fuzz
