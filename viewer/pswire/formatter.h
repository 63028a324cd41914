// Writes requests for the window server: templates of PostScript with values put in as binary
// tokens.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

#include "platform/bytes.h"
#include "viewer/pswire/stream.h"
#include "viewer/pswire/tokens.h"

namespace pswire {

using Argument = std::variant<std::int32_t, Fixed, double, bool, std::string_view>;

/// Copies the template, replacing each conversion by the next argument, which must be of its type:
///
///   %d  integer        %f  double, as briefly as its size allows     %b  bool
///   %e  Fixed          %F  double, in full                           %%  a percent sign
///   %s  string_view; %9s or %*s (an integer comes first) sends at most that many bytes of it
platform::Bytes format(std::string_view text, std::initializer_list<Argument> arguments = {});

/// Formats into the stream's buffer. A failure shows when the reply is read.
void pprintf(psio_stream& stream, std::string_view text,
             std::initializer_list<Argument> arguments = {});

}  // namespace pswire
