/*
 * Gets the stop words for a dictionary. zrdctopn opens the dictionary and keeps the stop set
 * stored with it; without one, zruswset builds a set from the settings. load then opens the named
 * file through its filter, strips the markup into a string, parses that and has build_hash index
 * it. Failures are told in two steps: load prints a message and leaves the error in the API
 * handle, from which explain_failure prints the reason, so nothing may reset that error in
 * between.
 */
#include "engine/store/text/stop_file.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/base/tokens.h"
#include "engine/store/index_messages.h"
#include "engine/store/text/parameter_file.h"
#include "engine/store/upper_layers.h"

namespace orvex {
namespace {

constexpr Site load_site{395};
constexpr std::string_view stop_key = "STP";
constexpr std::int64_t largest_stop_file = 10000;
/// A filter can make the text longer than the file, but it must still fit a tables block.
constexpr std::size_t longest_stop_text = 32768;
constexpr std::size_t most_duplicates_named = 10;

/// Takes the markup out of a stop file, and with it hidden text and that of other fields.
class MarkupStripper {
 public:
  explicit MarkupStripper(ZRFILE& file) : file_(file) {}

  // Stops one byte past the limit, which is enough for load to see that the text is too long.
  std::string visible_text() {
    for (int c = zrfgetc(&file_); c != no_byte && text_.size() <= longest_stop_text;
         c = zrfgetc(&file_)) {
      // The byte after an escape is taken with it, so an escape that starts neither ESC [ nor ESC
      // E is dropped together with that byte.
      const int escaped = c == escape ? zrfgetc(&file_) : no_byte;
      if (c == csi || escaped == '[') {
        read_sequence();
      } else if (escaped == 'E' && !hidden_) {
        text_ += '\n';
      } else if (c != escape && !hidden_ && in_text_field_) {
        text_ += static_cast<char>(c);
      }
    }
    return std::move(text_);
  }

 private:
  void read_sequence() {
    ControlSequence sequence;
    zrucseq(&file_, sequence, longest_word);
    // CSI v without a parameter means 0 and shows text again; CSI s likewise returns to the text
    // field.
    if (sequence.parameters.empty()) sequence.parameters.push_back(0);
    // Modes take effect in order, so 3;0 ends with the text shown, and 5 changes nothing.
    if (sequence.final_byte == 'v' &&
        (sequence.intermediate == 0 || sequence.intermediate == '\'')) {
      // The modes 1 and 3 hide text, 0 and 2 show it; the higher ones only change its looks.
      for (const auto mode : sequence.parameters) hidden_ = mode <= 3 ? mode % 2 == 1 : hidden_;
    } else if (sequence.final_byte == 's' && sequence.intermediate == 0) {
      in_text_field_ = std::ranges::any_of(
          sequence.parameters, [](auto zone) { return zone == 0 || zone == zones::text; });
    } else if (is_one_of(sequence.final_byte, "HI") && !hidden_) {
      // Both stand for a character between words, so dropping them would run the words together.
      text_ += sequence.final_byte == 'H' ? ' ' : '-';
    }
  }

  ZRFILE& file_;
  std::string text_;
  bool hidden_ = false;
  bool in_text_field_ = true;
};

int build_hash(ZRAPIH* api, ZRSTOPSET& set, std::FILE* messages) {
  std::vector<std::string> duplicates;
  if (zrdswacc(api, set, &duplicates) >= 0) return 0;
  // With 14 duplicates, ten are named and one closing line stands for the other four.
  for (std::size_t i = 0; i < std::min(duplicates.size(), most_duplicates_named); ++i) {
    print_message(api, messages, IndexMessage::duplicate_stop_word, duplicates[i]);
  }
  if (duplicates.size() > most_duplicates_named)
    print_message(api, messages, IndexMessage::more_duplicates);
  return -1;
}

int load(ZRAPIH* api, ZRSTOPSET& set, std::FILE* messages) {
  const auto refuse = [&](Error error, IndexMessage message) {
    print_message(api, messages, message, stop_key, set.file_name);
    return fail(api, error, load_site);
  };
  Stream file;
  ZRFATTR attributes;
  if (api->state.find<FilterChains>()->open(api, set.file_name, set.filter, {}, file) != 0 ||
      zrufgatr(api, set.file_name, no_slot, Attribute::size | Attribute::modified, attributes) !=
          0) {
    return refuse(zregerr(api), IndexMessage::cannot_open);
  }
  set.file_time = static_cast<std::uint32_t>(attributes.modified);
  const std::string text = MarkupStripper(*file).visible_text();
  if (attributes.size > largest_stop_file || text.size() > longest_stop_text) {
    return refuse(Error::too_long, IndexMessage::stop_file_too_large);
  }
  const int count = zrfgpars(set, *zrfstro(api, text), messages);
  if (count < 0) return fail(api, Error::syntax, load_site);
  // The stripper takes a failed read for the end of the file, so a list cut short can parse
  // without complaint. This test keeps it from being used.
  if (file->failed()) return refuse(Error::cannot_read, IndexMessage::cannot_read);
  if (count > most_stop_words) return refuse(Error::busy, IndexMessage::too_many_stop_words);
  return build_hash(api, set, messages);
}

// Errors other than these four, such as too_long, add nothing to what was printed before.
void explain_failure(ZRAPIH* api, const ZRSTOPSET& set, std::FILE* messages) {
  const auto explain = [&](IndexMessage reason) {
    print_message(api, messages, IndexMessage::cannot_open_for_reading, stop_key,
                  message_line(api, reason));
  };
  const Error error = zregerr(api);
  if (error == Error::not_found) explain(IndexMessage::no_such_file);
  if (error == Error::no_access) explain(IndexMessage::permission_denied);
  if (error == Error::no_memory) print_message(api, messages, IndexMessage::no_memory, stop_key);
  if (error == Error::unknown_filter) {
    explain(IndexMessage::unknown_filter);
    zrufprnf(api, messages, "\tSTF : %s\n", set.filter);
  }
}

}  // namespace

StopSettings StopSettings::of(const ZRCFG& configuration) {
  StopSettings settings;
  if (const auto* value = configuration.find(stop_key)) settings.file = *value;
  if (const auto* value = configuration.find("OPT")) settings.options = *value;
  if (const auto* value = configuration.find("STF")) settings.filter = *value;
  return settings;
}

bool StopSettings::names_file() const {
  // The class table is offset by one, so 'A', 65, is found at 66. A name that starts with a
  // control character counts as no file.
  return !file.empty() && !zrnccls[bytes_of(file).front() + 1].has(CharacterType::control);
}

std::optional<ZRSTOPSET> zruswset(ZRAPIH* api, const StopSettings& settings, std::FILE* messages) {
  zrecall(api);
  ZRSTOPSET set{.file_name = settings.file, .filter = settings.filter, .options = settings.options};
  // Naming no file is not a failure: the set then holds just the settings, and nullopt is kept for
  // a named file that could not be used.
  if (!settings.names_file() || load(api, set, messages) == 0) return set;
  if (messages) explain_failure(api, set, messages);
  return std::nullopt;
}

std::unique_ptr<ZRDCTRD> zrdctopn(ZRAPIH* api, const std::string& path, const ZRCFG& configuration,
                                  std::FILE* messages, std::string_view name) {
  auto reader = zrdcthrd(api, path, DictionaryPart::tables);
  // A stop set stored with the dictionary wins over the configuration, whose stop file is then not
  // read.
  if (!reader || reader->stop_set) return reader;
  if (!messages) messages = stderr;
  const auto settings = StopSettings::of(configuration);
  reader->stop_set = zruswset(api, settings, messages);
  if (reader->stop_set) return reader;
  // A dictionary whose stop set could not be built is not handed out; the reader just opened is
  // released on return.
  print_message(api, messages, IndexMessage::stop_file_unusable, name, settings.file);
  return nullptr;
}

}  // namespace orvex
