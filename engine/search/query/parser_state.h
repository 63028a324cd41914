// What the handlers of a query's tokens share while it is parsed against one collection.
#pragma once

#include <optional>

#include "engine/search/query/lemmatizer.h"
#include "engine/search/query/operators.h"
#include "engine/search/query/parser.h"
#include "engine/search/query/thesaurus.h"
#include "engine/search/query/weights.h"
#include "engine/store/text/query_scanner.h"

namespace orvex {

struct ParserState : QueryContext {
  ParserState(const QueryContext& context, ZRFILE& text)
      : QueryContext(context),
        tables(*vocabulary.stop_set().tables),
        highest_zone(vocabulary.key_form().highest_zone()),
        scanner(tables, text),
        weights(vocabulary, order),
        operators(api, area, order, [this](const ZRQNODE& term) { return weights.of(term); }) {}
  ParserState(const ParserState&) = delete;
  ParserState& operator=(const ParserState&) = delete;

  OpenOperator& current() { return operators.current(); }
  ZRQPARM& parameters() { return current().parameters; }

  /// Adds the terms that match in the current zones to the current operator.
  bool look_up(const TermPattern& pattern) {
    return zrqtmadd(api, area, vocabulary, pattern, parameters().zones, *current().node);
  }

  const ZRIVMTAB& tables;
  const Zone highest_zone;
  ZRQSCAN scanner;
  ResultOrder order;
  TermWeights weights;
  OperatorStack operators;
  std::optional<Thesaurus> thesaurus;
  std::optional<Lemmatizer> lemmatizer;
};

}  // namespace orvex
