// A saved search has eight lines:
//
//   # search file version 1.0
//   the dataset's name
//   the query mode: 0 basic, 1 extended
//   the checked collections: a mask, as a signed decimal number
//   four rows, each:  join BEL text BEL field label BEL scope BEL zone
//
// The join is 0 (And), 1 (Or), 2 (Not), or -1 in the first row. In basic mode only that row counts.
#include "gui/core/saved_search.h"

#include <sstream>

#include "platform/text.h"

namespace gui {
namespace {

constexpr std::string_view header = "# search file version 1.0";
constexpr std::size_t lines_before_rows = 4;
constexpr int no_join = -1;

std::optional<long> number_in(std::string_view text) {
  long value = 0;
  if (!(std::istringstream(std::string(text)) >> value)) return std::nullopt;
  return value;
}

/// Reads one row. Nothing after an empty part counts.
std::optional<QueryRow> fill_field(std::string_view line) {
  constexpr std::size_t parts_in_a_row = 5;
  auto parts = platform::split(platform::without_newline(line), '\a');
  parts.erase(std::ranges::find(parts, ""), parts.end());
  parts.resize(parts_in_a_row);
  const long join = number_in(parts[0]).value_or(no_join);
  if (join < no_join || join > static_cast<int>(Join::but_not)) return std::nullopt;
  const auto zone = static_cast<int>(number_in(parts[4]).value_or(0));
  return QueryRow{.join = join == no_join ? Join::both : static_cast<Join>(join),
                  .text = std::string(parts[1]),
                  .field = {.label = std::string(parts[2]),
                            .scope = std::string(parts[3]),
                            .zone = zone == 0 ? entire_document_zone : zone}};
}

}  // namespace

std::string saved_search_text(const Form& form) {
  std::ostringstream text;
  text << header << '\n'
       << form.dataset << '\n'
       << static_cast<int>(form.mode) << '\n'
       << static_cast<std::int32_t>(form.selection) << '\n';
  for (const auto& row : form.rows) {
    text << (&row == &form.rows.front() ? no_join : static_cast<int>(row.join)) << '\a' << row.text
         << '\a' << row.field.label << '\a' << row.field.scope << '\a' << row.field.zone << '\n';
  }
  return text.str();
}

std::optional<Form> parse_saved_search(std::string_view text) {
  const auto lines = platform::lines_of(text);
  if (lines.size() < lines_before_rows || !text.starts_with(header)) return std::nullopt;
  Form form{.dataset = std::string(platform::without_newline(lines[1])),
            .mode = number_in(lines[2]).value_or(0) == 0 ? QueryMode::basic : QueryMode::extended,
            .selection = static_cast<std::uint32_t>(number_in(lines[3]).value_or(0))};
  if (lines.size() < lines_before_rows + form.rows_in_use()) return std::nullopt;
  for (std::size_t index = 0; index < form.rows_in_use(); ++index) {
    const auto row = fill_field(lines[lines_before_rows + index]);
    if (!row) return std::nullopt;
    form.rows[index] = *row;
  }
  return form;
}

}  // namespace gui
