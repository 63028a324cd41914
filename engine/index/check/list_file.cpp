/*
 * Turns the entries of a list file into catalog records that carry the name of the list. The
 * stream is a run of entries, each made of fields that begin with the csi byte and closed by a
 * zero byte. Fields are gathered in one member record, which is then looked up and added,
 * rewritten or left alone. A bad entry is reported and passed over, while a broken format or a
 * failing catalog ends the expansion.
 */
#include "engine/index/check/list_file.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/base/tokens.h"
#include "engine/index/filter_chain.h"
#include "engine/store/key_form.h"

namespace orvex {
namespace {

constexpr Site list_site{105};
constexpr std::size_t longest_time_text = 20;

class ListReader {
 public:
  ListReader(CheckState& state, ZRCATH& cursor, const std::string& path, const ZRCHDR& list,
             ZRFILE& in)
      : state_(state),
        run_(state.run),
        api_(run_.api),
        cursor_(cursor),
        path_(path),
        list_(list),
        in_(in) {}

  // True when the list was read to its end. An interruption gives false without recording a
  // failure.
  bool expand() {
    while (!run_.interrupted()) {
      if (!begin_entry()) return state_.fail("zrflbxp");
      int c = 0;
      while ((c = zrfgetc(&in_)) == csi) read_field();
      // Fields that no closing zero byte follows are dropped with the end of the stream, since
      // only that byte leads to take_member.
      if (c == no_byte) return !in_.failed() || state_.fail("zrflbxp");
      if (c != 0) {
        run_.log.say(IndexMessage::list_malformed, list_.name);
        zreserr(api_, Error::syntax, list_site);
        return state_.fail("zrflbxp");
      }
      if (!take_member()) return false;
    }
    return false;
  }

 private:
  bool begin_entry() {
    if (zrchin(api_, cursor_, member_, room_) != 0) return false;
    // An entry inherits the date and text field of its list until its own fields replace them. The
    // filters start empty, so an entry must bring its own.
    member_ = {
        .status = RecordStatus::listed,
        .header = ZRCHDR{list_.modified, list_.text_field, HeaderFlag::file_date, list_.name}};
    overflowed_ = false;
    return true;
  }

  /// Reads a number and the one byte after it.
  std::int32_t read_number() {
    const std::int32_t number = zrufis(&in_);
    zrfgetc(&in_);
    return number;
  }

  /// Reads up to a zero byte. Nothing when the text is longer than `most`.
  std::optional<std::string> read_text(std::size_t most) {
    std::string text;
    for (int c = 0; (c = zrfgetc(&in_)) > 0;) {
      // A text that is too long is still read to its end, so that the next field starts at the
      // right byte. With a limit of 3, "abcdef" keeps "abcd", and its size of 4 shows the excess.
      if (text.size() <= most) text += static_cast<char>(c);
    }
    if (text.size() > most) return std::nullopt;
    return text;
  }

  void read_field() {
    ZRCHDR& header = *member_.header;
    const std::int32_t code = read_number();
    if (code == field::modified) {
      std::int32_t time = 0;
      // A date that is too long or no number leaves the date of the list in place.
      if (zrufscnl(read_text(longest_time_text).value_or(""), "", time) != 0)
        header.modified = time;
    } else if (code == field::filters) {
      // Filters that are too long become empty, and take_member then turns the entry down.
      header.filters = read_text(longest_filter_list).value_or("");
    } else if (code == field::text_field) {
      header.text_field = static_cast<FieldId>(read_number());
    } else if (code == field::header_flags) {
      // Replaces the whole word, including the file_date flag that begin_entry set.
      header.flags = Flags<HeaderFlag>::from_word(static_cast<std::uint16_t>(read_number()));
    } else {
      read_catalog_field(code);
    }
  }

  void read_catalog_field(std::int32_t id) {
    // Read before the id is checked, because the bytes of a refused field must be consumed as
    // well.
    auto value = read_text(room_);
    if (id < zones::first_date || id > KeyForm(run_.catalog_flags.word()).highest_zone()) {
      run_.log.say(IndexMessage::bad_list_field, id);
    } else if (overflowed_ || !value || value->size() == room_) {
      run_.log.say(IndexMessage::record_too_large, list_.name);
      // From here on the entry's later catalog fields are refused too, even short ones, but the
      // entry is kept with those that fitted.
      overflowed_ = true;
    } else {
      // Each value costs one byte more than its length. With room for 100, a value of 99 leaves 0,
      // and one of 100 has been refused above.
      room_ -= value->size() + 1;
      member_.fields.push_back({static_cast<FieldId>(id), std::move(*value)});
    }
  }

  bool take_member() {
    const std::string& filters = member_.header->filters;
    // A list file is data from outside, and must not make the engine write to its container.
    if (filters.empty() || !only_reads(filters)) {
      run_.log.say(IndexMessage::entry_without_filters);
      return true;
    }
    ZRCREC known;
    Stream unused;
    const int found = zrcssdup(api_, cursor_, unused, member_, 1, known);
    if (found < 0) {
      state_.incomplete = true;
      run_.failed("zrcssdup");
      return true;
    }
    if (found == 0) return add_member();
    member_.id = known.id;
    // Only a known member with both marks is written again, which clears them and so keeps
    // settle_member from taking it for orphaned. Another known member needs no write.
    return !known.status.has(RecordStatus::removed | RecordStatus::queued) || write_member();
  }

  bool add_member() {
    // The stream is closed again at once; opening it only shows that the filters work on this
    // list.
    if (!zrfopn(api_, path_, member_.header->filters)) {
      if (run_.wants(JobOption::verbose)) run_.log.say(IndexMessage::cannot_open, list_.name);
      return true;
    }
    member_.status.set(RecordStatus::fresh);
    if (!write_member()) return false;
    // A refused record also comes back as true but has no id, and must not be counted as added.
    if (member_.id == 0) return true;
    if (run_.wants(JobOption::verbose))
      run_.log.say(IndexMessage::document_added, path_, member_.id);
    ++state_.added;
    return true;
  }

  /// An entry that the catalog refuses costs only that entry.
  bool write_member() {
    if (zrchwr(api_, cursor_, member_) == 0) {
      // Counts new and rewritten members alike, so a new one raises both this count and the added
      // one.
      ++state_.pending;
      return true;
    }
    constexpr std::array refusals{Error::syntax, Error::value_does_not_fit, Error::bad_field_id,
                                  Error::bad_field_value};
    if (std::ranges::count(refusals, zregerr(api_)) == 0) return state_.fail("zrcwrt");
    run_.failed("zrcwrt");
    return true;
  }

  CheckState& state_;
  const IndexRun& run_;
  ZRAPIH* api_;
  ZRCATH& cursor_;
  const std::string& path_;
  // Belongs to the caller's record, which must stay unchanged until the expansion is over.
  const ZRCHDR& list_;
  ZRFILE& in_;

  ZRCREC member_;
  /// For the values of the entry's remaining fields.
  std::size_t room_ = 0;
  bool overflowed_ = false;
};

}  // namespace

bool zrflbxp(CheckState& state, ZRCATH& cursor, const std::string& path, const ZRCHDR& list) {
  const Stream in = zrfopn(state.run.api, path, list.filters);
  return in ? ListReader(state, cursor, path, list, *in).expand() : state.fail("zrflbxp");
}

}  // namespace orvex
