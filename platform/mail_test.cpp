/*
 * Pins down the exact text of a mail, with the default subject and with a line break pasted into a
 * field.
 */
#include "platform/mail.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Mail, HasOneHeaderLineForEachFieldWhateverItHolds) {
  EXPECT_EQ((Mail{.to = "ann", .body = ".\n"}.text()), "To: ann\nSubject: Averin Email\n\n\n.\n");
  EXPECT_EQ((Mail{"ann", "hi\nBcc: eve", "bob", "x"}.text()),
            "To: ann\nSubject: hi Bcc: eve\nCc: bob\n\n\nx");
}

}  // namespace
}  // namespace platform
