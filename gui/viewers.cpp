#include "gui/viewers.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace gui {

using platform::translate;
namespace request = viewer::viewer_request_msg;

void Viewers::viewer_context::replace_file(const std::string& path) {
  if (!file.empty()) ::unlink(file.c_str());
  file = path;
}

Viewers::~Viewers() { end_all(); }

void Viewers::remove_all() {
  context_.debug.dbgprintf("Removing all contexts...\n");
  end_all();
}

void Viewers::end_all() {
  for (auto& viewer : viewer_contexts_) {
    ::kill(viewer.pid, SIGTERM);
    viewer.replace_file("");
  }
  viewer_contexts_.clear();
  thisViewer_ = nullptr;
}

void Viewers::display_doc2(const viewer::doc_change_msg& document, DocumentForm form,
                           ViewerWindow window) {
  const auto command = context_.preferences.viewer_command(form);
  context_.debug.dbgprintf("display_doc2: file: %s (%s)\n", document.path.c_str(),
                           command.value_or("default").c_str());
  if (window == ViewerWindow::fresh) {
    context_.debug.dbgprintf("display_doc2: newviewer (%s %s)\n", document.path.c_str(),
                             document.type.c_str());
    if (to_viewer_)
      viewer::send_message(to_viewer_.get(), viewer::doc_change_msg::shutdown().encode());
    let_go();
  } else if (command || !to_viewer_) {
    kill_viewer();
  }

  if (command) {
    fork_new_viewer(make_argv_list(*command, document.path), document.path, platform::inherited,
                    platform::inherited);
  } else if (to_viewer_) {
    change_document(document);
    // The document shown before goes, and the viewer stays.
    remove_context(*thisViewer_, false);
    add_context(*thisViewer_, document.path);
  } else {
    start_own_viewer(document);
  }
}

void Viewers::start_own_viewer(const viewer::doc_change_msg& document) {
  auto documents = viewer::make_message_pipe();
  auto requests = viewer::make_message_pipe();
  if (!documents || !requests) {
    std::perror("Fork new viewer: fork failed!");
    ::unlink(document.path.c_str());
    return;
  }
  if (!fork_new_viewer({"tessel.svr4", "-averin"}, document.path, documents->read_end.get(),
                       requests->write_end.get())) {
    return;
  }
  to_viewer_ = std::move(documents->write_end);
  from_viewer_ = std::move(requests->read_end);
  requests_.start(from_viewer_.get(), [this] { read_it(); });
  change_document(document);
}

bool Viewers::fork_new_viewer(Arguments arguments, const std::string& file, int input, int output) {
  context_.msg(translate("Starting new viewer..."));
  arguments.insert(arguments.end(), forwarded_.begin(), forwarded_.end());
  std::string command_line;
  for (const auto& argument : arguments) command_line += argument + ' ';
  context_.debug.dbgprintf("fork_new_viewer execstring: %s\n", command_line.c_str());
  context_.debug.dbgprintf("Arg count for exec = %zu\n", arguments.size());
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    context_.debug.dbgprintf("argv[%zu]=\"%s\" (length %zu)\n", index, arguments[index].c_str(),
                             arguments[index].size());
  }

  const auto pid = platform::start_child(
      {.arguments = std::move(arguments), .input = input, .output = output, .error = output});
  if (!pid) {
    const std::string cause = std::strerror(errno);
    ::unlink(file.c_str());
    context_.flash(translate("Couldn't start viewer (bad path?)") + (": " + cause));
    return false;
  }
  thisViewer_ = &viewer_contexts_.emplace_front();
  thisViewer_->pid = *pid;
  thisViewer_->piped = input != platform::inherited;
  add_context(*thisViewer_, file);
  thisViewer_->exit_watch.start(*pid, [this, pid](int) { sigchldcatcher(*pid); });
  context_.msg("");
  return true;
}

void Viewers::change_document(const viewer::doc_change_msg& document) {
  context_.msg(translate("Loading document..."));
  viewer::send_message(to_viewer_.get(), document.encode());
  context_.msg("");
}

void Viewers::read_it() {
  const auto message = viewer::receive_message(from_viewer_.get());
  if (!message) return requests_.cancel();
  context_.debug.dbgprintf("Message from viewer: %s\n", message->c_str());
  if (*message == request::next_document) {
    context_.msg(translate("Getting next document..."));
    on_step(1);
  } else if (*message == request::previous_document) {
    context_.msg(translate("Getting previous document..."));
    on_step(-1);
  } else if (message->starts_with(request::bad_start_prefix)) {
    context_.flash(translate(message->substr(request::bad_start_prefix.size()).c_str()));
  } else {
    context_.debug.dbgprintf("Bad message from viewer: %s\n", message->c_str());
  }
}

void Viewers::add_context(viewer_context& viewer, const std::string& file) {
  viewer.file = file;
  viewer.removed = false;
  context_.debug.dbgprintf("add_context: added %d %s (%d)\n", viewer.pid, file.c_str(),
                           viewer.piped ? 1 : 0);
}

// The entry itself stays until its process has been reaped, which it watches.
void Viewers::remove_context(viewer_context& viewer, bool ended) {
  context_.debug.dbgprintf("remove context for pid: %d (kill=%d)\n", viewer.pid, ended ? 1 : 0);
  if (viewer.removed) return;
  viewer.removed = true;
  context_.debug.dbgprintf("Unlink file %s\n", viewer.file.c_str());
  context_.debug.dbgprintf("type=%d thisViewer=%d pid=%d killViewer=%d\n", viewer.piped ? 1 : 0,
                           thisViewer_ ? thisViewer_->pid : 0, viewer.pid, ended ? 1 : 0);
  if (ended && &viewer == thisViewer_) {
    context_.debug.dbgprintf("killing thisViewer\n");
    let_go();
  }
  viewer.replace_file("");
}

void Viewers::kill_viewer() {
  if (thisViewer_ == nullptr) return;
  ::kill(thisViewer_->pid, SIGTERM);
  remove_context(*thisViewer_, true);
}

void Viewers::sigchldcatcher(pid_t pid) {
  context_.debug.dbgprintf("Caught sigchld on pid: %d\n", pid);
  const auto ended = std::ranges::find(viewer_contexts_, pid, &viewer_context::pid);
  remove_context(*ended, true);
  viewer_contexts_.erase(ended);
}

void Viewers::let_go() {
  thisViewer_ = nullptr;
  requests_.cancel();
  to_viewer_.close();
  from_viewer_.close();
}

}  // namespace gui
