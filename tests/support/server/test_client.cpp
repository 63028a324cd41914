/*
 * Drives the server as a client would: log in, start a search, wait for its end, then collect
 * results or documents. The key from the login goes into later search and document requests, so
 * log_in comes first. Whether a call-back service exists decides how the end of a search is
 * learned. Replies are checked for consistency on the way, and a mismatch throws.
 */
#include "tests/support/server/test_client.h"

#include "tests/support/scratch.h"

namespace test {
namespace {

using namespace okv;

void require(bool holds, const char* complaint) {
  if (!holds) throw std::runtime_error(complaint);
}

Client connected() {
  auto client = Client::connect({htonl(INADDR_LOOPBACK)});
  if (!client) throw std::runtime_error(Client::connect_error());
  return std::move(*client);
}

}  // namespace

TestClient::TestClient() : client_(connected()) {}

void TestClient::log_in(Waiting waiting, int link_speed) {
  // The service must exist before the login, because its program number is part of the login
  // request. When polling, the number is 0 and no_callback is 1.
  if (waiting == Waiting::for_callback) {
    callback_ = CallbackService::create();
    require(callback_ != nullptr, "no call-back service");
  }
  key = call(OKVPROC_START, okv_start{.user = "tester",
                                      .callback_program = callback_ ? callback_->program() : 0,
                                      .link_speed = link_speed,
                                      .no_callback = callback_ ? 0 : 1});
  require(key >= 0 && call(RELOAD_CNAMES) == 1, "the login failed");
}

SearchStart TestClient::start_search(std::vector<std::string> collections, std::string query,
                                     int max_hits) {
  return SearchStart{
      call(OKVPROC_SEARCH, okv_search{key, max_hits, std::move(collections), std::move(query)})};
}

// With a call-back, value() throws if no announcement was received. When polling, each answer
// overwrites count until it is something other than search_still_running; if patience runs out,
// that value is what is returned.
int TestClient::announced_count() {
  if (callback_) return callback_->serve(patience).value().line_count.value();
  int count = 0;
  eventually([&] { return (count = call(OKVPROC_SEARCH_POLL)) != search_still_running; }, patience);
  return count;
}

okv_results TestClient::results() {
  // Waiting comes first, so the results are requested only after the search has reported a count.
  const int count = announced_count();
  auto results = call<okv_results>(OKVPROC_GET_SEARCH_RESULTS);
  require(count == std::ssize(results.lines), "the announced count is wrong");
  return results;
}

okv_results TestClient::search(std::vector<std::string> collections, std::string query,
                               int max_hits) {
  require(start_search(std::move(collections), std::move(query), max_hits) == SearchStart::started,
          "the search was refused");
  return results();
}

okv_doc_return TestClient::open(std::string collection, std::string name) {
  return call<okv_doc_return>(OKVPROC_GET_DOCUMENT,
                              okv_get_doc{key, std::move(collection), std::move(name)});
}

std::string TestClient::fetch(std::string collection, std::string name) {
  const auto document = open(std::move(collection), std::move(name));
  require(document.status == DocumentStatus::ready, "the document was refused");
  std::string contents;
  // The request does not say which hunk is wanted, so the index in the reply is the check on
  // order: a count of 3 must bring 0, 1 and 2.
  for (int index = 0; index < document.hunk_count; ++index) {
    const auto hunk = call<okv_doc_hunk>(OKVPROC_GET_DOC_HUNK);
    require(hunk.status == 0 && hunk.index == index, "a hunk is missing");
    contents += platform::text_of(hunk.bytes);
  }
  require(std::ssize(contents) == document.length, "the announced length is wrong");
  return contents;
}

}  // namespace test
