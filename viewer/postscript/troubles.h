// Everything that can go wrong with a PostScript document, and what the user is told of each.
#pragma once

#include <optional>

namespace viewer {

/// The texts are not yet translated; a null one is not shown.
struct Trouble {
  // Brings its own line end, unlike the footer and the notice.
  const char* error_output = nullptr;
  const char* footer = nullptr;
  const char* notice = nullptr;
  // Set where starting, copying or repainting failed. It stays false for trouble while rendering,
  // so the part of the page that was drawn can remain.
  bool blanks_display = false;
  // Empty when the viewer can go on.
  std::optional<int> exit_status;  ///< The viewer cannot go on.
};

/// One of those below, or null when all went well.
using Outcome = const Trouble*;

namespace trouble {

// For a renderer that could not be reached, and for a setup section without an end.
inline constexpr int cannot_render = 1;
// For a renderer that stopped answering as expected. POSIX systems pass on only the low eight
// bits, so a parent process sees 214.
inline constexpr int renderer_lost = -42;

// Has no exit status: the run ends but the viewer stays.
inline constexpr Trouble postscript_error{.notice = "A PostScript error was found in this file."};
// The option it names corresponds to `Properties::ignore_comments`.
inline constexpr Trouble no_page_comments{
    .notice =
        "This file doesn't seem to follow the Adobe PostScript\n"
        "Structuring Conventions.  It may not look as you\n"
        "expected.  You may want to turn on the\n"
        "\"Ignore PostScript Structuring Comments\" option\n"
        "in the Properties PopUp window.  This\n"
        "option will cause Plenar to interpret the file\n"
        "differently and perhaps display it correctly."};
// `PageTable::setup_lacks_its_end()` tells of this state. The text has to be written as it is; as
// a `printf` format it would lose one of the percent signs.
inline constexpr Trouble endless_setup{.error_output = "document missing %%EndSetup.\n",
                                       .exit_status = cannot_render};

// With the interpreter on this machine.

inline constexpr Trouble no_interpreter{.error_output = "Can't contact the DPS Interpreter!\n",
                                        .exit_status = cannot_render};
// Differs from `no_interpreter` in one capital letter, which makes it a separate text to
// translate.
inline constexpr Trouble no_interpreter_for_counting{
    .error_output = "Can't contact the DPS interpreter!\n", .exit_status = cannot_render};
inline constexpr Trouble interpreter_out_of_step{
    .footer = "Unknown response received from DPS Server.. Aborting.",
    .exit_status = renderer_lost};
inline constexpr Trouble interpreter_out_of_step_counting{
    .footer = "Unknow response from DPS Server, aborting!", .exit_status = renderer_lost};
// Ends the viewer, unlike `server_timed_out`, and the notice says so in its last line.
inline constexpr Trouble interpreter_timed_out{.notice =
                                                   "Job timed out!\n"
                                                   "This page may have a PostScript error such as\n"
                                                   "string or procedure that does not end.\n"
                                                   " \n"
                                                   "You can change the job timeout value\n"
                                                   "in the Edit->Properties PopUp window.\n"
                                                   " \n"
                                                   "Plenar cannot continue.",
                                               .exit_status = renderer_lost};

// With the window server.

inline constexpr Trouble unknown_host{.notice = "Can't get host information!\nView aborted!"};
// Both texts are set, and there is no exit status, whereas `server_gone` ends the viewer.
inline constexpr Trouble no_server{.error_output = "Can't contact the Tolvu display\n",
                                   .notice = "Can't contact the Tolvu display\nView aborted!"};
// The outcome when no job connection can be opened, for a run or for a count.
inline constexpr Trouble server_gone{.error_output = "Can't contact the Tolvu display\n",
                                     .exit_status = cannot_render};
// The viewer can go on because only the job's connection is given up; the next run opens another.
inline constexpr Trouble server_timed_out{.notice =
                                              "Job timed out!\n"
                                              "This page may have a PostScript error such as\n"
                                              "string or procedure that does not end.\n"
                                              " \n"
                                              "You can change the job timeout value\n"
                                              "in the Properties PopUp window."};
// The only one of the bad replies from the window server that ends the viewer.
inline constexpr Trouble bad_reply_counting{
    .footer = "Unknown response received from Tolvu Server.. Aborting.",
    .exit_status = renderer_lost};
// Also the outcome when the exchange about antialiasing times out, since that step reports only
// success or failure.
inline constexpr Trouble bad_reply_starting{
    .notice = "Unknown response recieved from Tolvu Server!\nAborting view!",
    .blanks_display = true};
// Does not blank the display, unlike the other bad replies that leave the viewer running.
inline constexpr Trouble bad_reply_rendering{
    .notice = "Unknown response recieved from Tolvu Server!\nAborting view!"};
// Covers timeouts as well, because `synchronise()` does not tell them apart; the same goes for
// repainting.
inline constexpr Trouble bad_reply_copying{
    .notice = "Unknown response received from Tolvu Server!\nAborting view!",
    .blanks_display = true};
inline constexpr Trouble bad_reply_repainting{
    .notice = "Unknown response from Tolvu Server!\nAborting view!", .blanks_display = true};

}  // namespace trouble
}  // namespace viewer
