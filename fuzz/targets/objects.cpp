// Multi-object files, of which the message catalog and a session store are two.
#include <array>

#include "engine/base/messages.h"
#include "fuzz/engine_target.h"

namespace fuzz {
namespace {

using namespace orvex;

// Numbers 0 to 7 are tried, whatever the file says about how many objects it has.
constexpr int objects_tried = 8;

bool read_messages(ZRAPIH* api) {
  std::unique_ptr<ZRMSGSET> set;
  if (zrumopn(api, "defmsg", set) != 0) return false;
  std::string text;
  // Message 2 is fetched only to be survived; message 1 decides. Its result is kept in a variable
  // so that the set is closed in either case.
  zrumget(api, set.get(), 2, text);
  const bool found = zrumget(api, set.get(), 1, text) >= 0;
  return zrumcls(api, std::move(set)) == 0 && found;
}

void use_records(ZRMF* file, int object) {
  const int slot = zrmfropn(file, object, Open::read | Open::write);
  if (slot < 0) return;
  std::array<std::uint8_t, 1024> records{};
  // Reads where the slot stands, then far ahead, then a little back. Failures are ignored, since a
  // damaged file may hold no such records.
  for (const auto place : {RecordPlace::here(), RecordPlace::at(300), RecordPlace::by(-2)}) {
    zrmfrget(file, slot, place, records);
  }
  zrmfrsek(file, slot, zrmfrtel(file, slot));
  for (const auto place : {RecordPlace::at(2), RecordPlace::end()}) {
    // Writes back whatever the reads left in the buffer, or zeros if they left nothing.
    zrmfrput(file, slot, place, records);
  }
  zrmfrcls(file, slot);
}

void append_text(ZRMF* file, int object) {
  // The stream lives only inside the `if`, so it is closed before the caller goes on to the next
  // object.
  if (const auto stream = zrmfsopn(file, object, Open::write | Open::append)) {
    zrfputs(std::string(1100, 'x'), stream.get());
  }
}

int add_host_string(ZRMF* file, std::string_view name) {
  const int object = zrmfocrt(file, ObjectType::host_string, 0, ObjectKind::text, 0, name);
  if (object >= 0) append_text(file, object);
  return object;
}

class ObjectFile final : public EngineTarget {
 public:
  Inputs seeds() override {
    const Engine engine;
    auto file = zrmfinit(engine.api, home.path("seed"), Open::read | Open::write | Open::truncate);
    write_message_set(file.get(), "defmsg", {{1, "one\\n"}, {2, "caf\\351"}, {400, "far"}});
    add_host_string(file.get(), "query");
    // Ends the file before it is read back as the seed.
    zrmfterm(std::move(file));
    return {home.read("seed")};
  }

  bool run(std::string_view input) override {
    const std::string path = home.write("orvex/orvex.zrc", input);
    const Engine engine;
    // Comes first, while the file is still as the input gave it: the changes below must not affect
    // the verdict, which rests on the messages alone.
    const bool has_messages = read_messages(engine.api);
    // Stands between the use of the file as a catalog and its opening for writing under the same
    // path.
    zrgmclos(engine.api);
    const auto file = zrmfinit(engine.api, path, Open::read | Open::write);
    if (!file) return false;
    zrmfosch(file.get(), "que", ObjectType::host_string);
    zrmfomod(file.get(), ObjectType::host_string, Age::latest);
    zrmfoget(file.get(), from_the_edge, ObjectType::message_text, any_link, Direction::backward);
    for (int object = 0; object < objects_tried; ++object) {
      ObjectAttributes attributes;
      if (zrmfoatr(file.get(), object, attributes) != 0) continue;
      read_object(file.get(), object);
      use_records(file.get(), object);
      append_text(file.get(), object);
      // Deletion is last because the object is used until then. Only 1, 3, 5 and 7 go, so the
      // string added after the loop meets a file with both gaps and remaining objects.
      if (object % 2 != 0) zrmfodel(file.get(), object);
    }
    add_host_string(file.get(), "another");
    return has_messages;
  }

 private:
  // Points the engine at the directory whose orvex.zrc each run replaces. The base class is built
  // first, so `home` exists by now.
  test::ScopedVariable messages_{"ORVEX", home.path("orvex")};
};

}  // namespace

void add_object_targets(Registry& targets) { targets.add<ObjectFile>("objects"); }

}  // namespace fuzz
