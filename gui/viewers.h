// The viewer processes. The suite's own viewer stays up and is fed over pipes; a user's own command
// is started afresh for each document. A document's file lives as long as a viewer shows it.
#pragma once

#include <functional>
#include <list>
#include <optional>

#include "gui/context.h"
#include "gui/core/command_line.h"
#include "platform/toolkit/notifier.h"
#include "viewer/protocol/messages.h"

namespace gui {

enum class ViewerWindow { same, fresh };

class Viewers {
 public:
  Viewers(Context& context, Arguments forwarded)
      : context_(context), forwarded_(std::move(forwarded)) {}
  Viewers(const Viewers&) = delete;
  Viewers& operator=(const Viewers&) = delete;
  /// Ends every viewer, like `remove_all`.
  ~Viewers();

  /// Ends every viewer and removes the files they showed.
  void remove_all();

  /// Shows a document, and takes charge of its file.
  void display_doc2(const viewer::doc_change_msg& document, DocumentForm form, ViewerWindow window);

  /// The viewer asks for the row so many after the current one.
  std::function<void(int step)> on_step;

 private:
  /// One running viewer.
  struct viewer_context {
    pid_t pid = 0;
    bool piped = false;  // The suite's own viewer, fed through the pipes.
    std::string file;
    bool removed = false;  // Its file is gone, and so is the process or our hold on it.
    toolkit::ChildWatch exit_watch;

    void replace_file(const std::string& path);
  };

  void start_own_viewer(const viewer::doc_change_msg& document);
  bool fork_new_viewer(Arguments arguments, const std::string& file, int input, int output);
  void change_document(const viewer::doc_change_msg& document);
  void read_it();
  void add_context(viewer_context& viewer, const std::string& file);
  void remove_context(viewer_context& viewer, bool ended);
  void kill_viewer();
  void sigchldcatcher(pid_t pid);
  void end_all();
  /// The newest viewer is no longer ours to command.
  void let_go();

  Context& context_;
  const Arguments forwarded_;
  std::list<viewer_context> viewer_contexts_;
  viewer_context* thisViewer_ = nullptr;  // The one started last, while it runs.

  // Open exactly while `thisViewer_` is the suite's own.
  platform::Descriptor to_viewer_;
  platform::Descriptor from_viewer_;
  toolkit::InputWatch requests_;
};

}  // namespace gui
