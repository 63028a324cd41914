// The mailer's window: its commands at the top, the form, and the additional text below.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mailer/form.h"
#include "mailer/requests/call_types.h"
#include "mailer/requests/configuration.h"
#include "platform/toolkit/buttons.h"
#include "platform/toolkit/choices.h"
#include "platform/toolkit/text_view.h"
#include "uilib/group.h"
#include "uilib/help_window.h"

namespace mailer {

inline constexpr char frame_title[] = "Pelmar V1.1.1";

/// What the mailer has found at its start.
struct Site {
  std::string pelmarhome;
  std::vector<CallType> call_types;  ///< At least one.
  Configuration configuration;
};

class MailerWindow {
 public:
  /// Fills the frame, with the form for a new call of the first type.
  MailerWindow(toolkit::Frame& base, Site site);

  /// A fatal error has closed the frame.
  bool has_failed() const { return failed_; }

 private:
  toolkit::Menu deliver_menu();
  void deliver_and_leave();
  void deliver_and_quit();
  void deliver_and_clear();
  bool send_request(const std::string& progress);
  Request current_request() const;

  void load_defaults();
  void clear_display();
  void display_help();

  void change_call_type();
  void change_template();
  bool create_fields(const std::string& path);
  void set_destination(const std::string& recipient);
  bool jump_to_desc(const toolkit::KeyEvent& event);
  void set_actions_active(bool active);
  void fail(const Problem& problem);
  const CallType& call_type() const { return site_.call_types.at(call_type_.value()); }

  toolkit::Frame& base_;
  Site site_;

  toolkit::Panel primary_panel_;
  toolkit::MenuButton button_deliver_;
  toolkit::Button button_load_defaults_;
  toolkit::Button button_clear_;
  toolkit::Button help_button_;
  uilib::Group action_group_;
  toolkit::Choice call_type_;
  toolkit::Choice service_type_;
  toolkit::TextField template_destination_;
  toolkit::TextField template_cc_;
  uilib::Group dest_group_;
  uilib::Group description_group_;
  toolkit::Panel fields_panel_;
  toolkit::Panel text_panel_;
  toolkit::Message message_call_text_;
  toolkit::TextView text_;
  uilib::HelpWindow help_;

  std::optional<Form> form_;
  std::optional<std::string> summary_rule_;
  /// Of the last template that named one: variants rely on their base's.
  std::string template_id_;
  bool failed_ = false;
};

}  // namespace mailer
