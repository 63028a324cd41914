/*
 * Runs a query from text to finished tree. read_tokens hands each token to the word reader, the
 * literals or the operators, all of which work on one ParserState. zrquery then closes what is
 * still open, adds a range to the root if needed, and only afterwards finishes the root and
 * assigns weights.
 */
#include "engine/search/query/parser.h"

#include <algorithm>

#include "engine/search/query/literals.h"
#include "engine/search/query/sequences.h"
#include "engine/search/query/words.h"

namespace orvex {
namespace {

bool handle(ParserState& state, WordReader& words, const QueryToken& token) {
  switch (token.kind) {
    case TokenKind::simple_term:
      return words.zrqsimpl(token);
    case TokenKind::truncated_term:
      return words.zrqnrmrt(token);
    case TokenKind::punctuation:
    case TokenKind::joined_term:
      return words.zrqimphr(token);
    case TokenKind::delimiter:
      return words.zrqipend();
    case TokenKind::expandable_term:
      return zrqterm(state, token);
    case TokenKind::literal:
      return zrqlitrl(state, token.text);
    case TokenKind::operator_open:
      // Pending words are ended first, while the operator they belong to is still current.
      return words.zrqipend() && zrqopnew(state, token);
    case TokenKind::operator_close:
      if (!words.zrqipend()) return false;
      zrqopend(state);
  }
  return true;
}

bool read_tokens(ParserState& state) {
  WordReader words(state);
  for (;;) {
    // Any token may have changed the settings by which the next is cut.
    state.scanner.mode = state.parameters().mode.word();
    state.scanner.introducer = state.parameters().introducer;
    if (state.scanner.zrqatnet() != 0) return words.zrqipend();
    if (!handle(state, words, state.scanner.token())) return false;
  }
}

// Sorting needs each hit's value, and a query that only excludes needs the documents to exclude
// from.
bool add_order_field(ParserState& state, ZRQNODE& root) {
  if (std::ranges::all_of(root.children, &ZRQNODE::is_missing)) return true;
  // Must come before the next test: an AND reaches beyond the collection only if all its children
  // do, so an ignored word beside a lone NOT would hide the need for the range.
  std::erase_if(root.children, [](const Node& child) { return child->kind == NodeKind::ignored; });
  const bool needed = state.order.sort_zone != 0 || matches_beyond_collection(root);
  return !needed || zrqdtwcr(state, root);
}

}  // namespace

std::optional<ParsedQuery> zrquery(const QueryContext& context, std::string_view text) {
  // Declared before state, so it outlives the state that reads from it.
  const Stream stream = zrfstro(context.api, text);
  ParserState state(context, *stream);
  if (!read_tokens(state)) return std::nullopt;
  Node root = state.operators.close_all();
  if (!add_order_field(state, *root)) return std::nullopt;
  root = state.operators.finish({std::move(root), {}});
  // A query that cannot match is a success with a null root, unlike the nullopt of a failure.
  if (!root || root->is_missing()) return ParsedQuery{nullptr, state.order};
  const auto largest_weight = state.weights.assign(*root);
  if (!largest_weight) return std::nullopt;
  return ParsedQuery{std::move(root), state.order, *largest_weight};
}

// Called for its effect alone: may_name looks only at whether this entry is present.
void confine_query_files(ZRAPIH* api) { api->state.get<FileNamesConfined>(); }

}  // namespace orvex
