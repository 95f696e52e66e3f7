/*
 * Runs a private dbus-daemon and a client peer on it that calls the player under test and records
 * the signals it sends. Every call goes out asynchronously, and the peer waits by turning the
 * toolkit's event loop through testing_support::runUntil, because the player answers from that
 * same loop. Each wait calls process() so queued bus traffic is handled. Signals reach onSignal,
 * which appends to changes_ and seeks_; tests read them through changes() and seeks() and reset
 * them with clearSignals(). readVariant renders one variant as text, and readMetadata applies it
 * to every entry of an a{sv} dictionary.
 */
#include "SessionBus.h"

#include "GuiDriving.h"

#include <fx.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

// Handed to posix_spawnp so the daemon inherits the test's environment.
extern char** environ;

namespace mpris_test {

// The daemon's stdout is the pipe's write end, and the child closes the read end it would
// otherwise inherit.
PrivateSessionBus::PrivateSessionBus() {
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
  // pid_ stays -1 on failure, so the destructor has no process to kill or wait for.
  if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its own write end so read() reaches end of file if the daemon exits without
  // printing anything.
  close(out[1]);
  // The daemon prints its address once it listens.
  char buffer[512];
  std::string text;
  // Reads until a newline arrives, or until end of file or an error; only the first line is kept
  // as the address.
  for (ssize_t n; text.find('\n') == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  address_ = text.substr(0, text.find('\n'));
  EXPECT_FALSE(address_.empty()) << "dbus-daemon gave no address";
  // The 1 overwrites any existing value, so connections opened afterwards, such as Peer's
  // sd_bus_open_user, reach this daemon.
  setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child after SIGTERM so it doesn't remain a zombie.
    waitpid(pid_, nullptr, 0);
  }
}

// Returns "" and leaves the message untouched unless the cursor sits at a variant. Otherwise it
// enters the variant, renders its contents according to the contents signature, and exits, so the
// cursor ends up after the variant.
Value readVariant(sd_bus_message* message) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(message, &type, &contents) < 0 || type != 'v') return {};
  sd_bus_message_enter_container(message, 'v', contents);
  std::string text;
  const std::string signature = contents;
  if (signature == "s" || signature == "o") {
    const char* s = nullptr;
    sd_bus_message_read_basic(message, signature[0], &s);
    text = s;
  } else if (signature == "b") {
    int b = 0;
    sd_bus_message_read_basic(message, 'b', &b);
    text = b ? "true" : "false";
  } else if (signature == "d") {
    double d = 0;
    sd_bus_message_read_basic(message, 'd', &d);
    std::ostringstream out;
    out << d;
    text = out.str();
  } else if (signature == "x") {
    std::int64_t x = 0;
    sd_bus_message_read_basic(message, 'x', &x);
    text = std::to_string(x);
  } else if (signature == "as") {
    char** strings = nullptr;
    sd_bus_message_read_strv(message, &strings);
    for (char** s = strings; s && *s; ++s) {
      // Joins the strings without a leading separator: {"a","b"} becomes "a|b". Each string is
      // freed, and then the array itself.
      text += (s == strings ? "" : "|") + std::string(*s);
      free(*s);
    }
    free(strings);
  } else {
    // Unhandled types are skipped so the cursor still advances, and they render as their signature
    // in angle brackets, such as "<a{sv}>".
    sd_bus_message_skip(message, contents);
    text = "<" + signature + ">";
  }
  sd_bus_message_exit_container(message);
  return text;
}

namespace {

// Expects the cursor at an a{sv} array and returns an empty map otherwise. A repeated key keeps
// the last value read.
Metadata readMetadata(sd_bus_message* message) {
  Metadata entries;
  if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return entries;
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read_basic(message, 's', &key);
    const std::string name = key;
    entries[name] = readVariant(message);
    sd_bus_message_exit_container(message);
  }
  sd_bus_message_exit_container(message);
  return entries;
}

}  // namespace

// Both matches filter on the player's object path and pass this Peer to onSignal as userdata.
Peer::Peer(FX::FXApp& app) : app_(&app) {
  EXPECT_GE(sd_bus_open_user(bus_.out()), 0);
  sd_bus_match_signal(bus_.get(), propertiesMatch_.out(), nullptr, "/org/mpris/MediaPlayer2",
                      "org.freedesktop.DBus.Properties", "PropertiesChanged", onSignal, this);
  sd_bus_match_signal(bus_.get(), seekedMatch_.out(), nullptr, "/org/mpris/MediaPlayer2", kPlayer, "Seeked",
                      onSignal, this);
}

// sd_bus_process returns 0 once nothing is left to handle, so one call drains everything queued.
void Peer::process() {
  while (sd_bus_process(bus_.get(), nullptr) > 0) {
  }
}

// A Seeked signal only records its position. PropertiesChanged is recorded only for the player
// interface, one (name, value) pair per changed property in message order. Returning 0 lets other
// handlers see the message.
int Peer::onSignal(sd_bus_message* message, void* self, sd_bus_error*) {
  Peer& peer = *static_cast<Peer*>(self);
  if (std::string(sd_bus_message_get_member(message)) == "Seeked") {
    std::int64_t position = 0;
    sd_bus_message_read(message, "x", &position);
    peer.seeks_.push_back(position);
    return 0;
  }
  const char* interface = nullptr;
  sd_bus_message_read(message, "s", &interface);
  if (std::string(interface) != kPlayer) return 0;
  sd_bus_message_enter_container(message, 'a', "{sv}");
  while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
    const char* name = nullptr;
    sd_bus_message_read_basic(message, 's', &name);
    const std::string property = name;
    Value value;
    if (property == "Metadata") {
      char type = 0;
      const char* contents = nullptr;
      sd_bus_message_peek_type(message, &type, &contents);
      sd_bus_message_enter_container(message, 'v', contents);
      // Only the track id is kept from Metadata, which is enough for tests to tell which track was
      // announced.
      value = readMetadata(message)["mpris:trackid"];
      sd_bus_message_exit_container(message);
    } else {
      value = readVariant(message);
    }
    peer.changes_.emplace_back(property, value);
    sd_bus_message_exit_container(message);
  }
  return 0;
}

// Pending lives on this stack frame and onReply writes into it, so the reply must arrive or the
// wait must end before the function returns. A missing reply gives "no answer", an error reply
// gives the error's name, and otherwise the reply is moved out if it was asked for.
bool Peer::callMessage(sdbus::Message& call, sdbus::Message* reply, std::string* error) {
  struct Pending {
    bool done = false;
    sdbus::Message reply;
  } pending;
  sdbus::Slot slot;
  const auto onReply = [](sd_bus_message* m, void* data, sd_bus_error*) {
    auto* p = static_cast<Pending*>(data);
    *p->reply.out() = sd_bus_message_ref(m);
    p->done = true;
    return 0;
  };
  // The timeout is given in microseconds, so this is 10 s.
  if (sd_bus_call_async(bus_.get(), slot.out(), call.get(), onReply, &pending, 10000000) < 0) return false;
  testing_support::runUntil(*app_, [&] {
    process();
    return pending.done;
  });
  if (!pending.done) {
    if (error) *error = "no answer";
    return false;
  }
  const sd_bus_error* failure = sd_bus_message_get_error(pending.reply.get());
  if (failure) {
    if (error) *error = failure->name;
    return false;
  }
  if (reply) *reply = std::move(pending.reply);
  return true;
}

namespace {

// Every call goes to the player's well-known name at the MPRIS object path.
sdbus::Message newCall(sd_bus* bus, const char* interface, const char* member) {
  sdbus::Message call;
  sd_bus_message_new_method_call(bus, call.out(), "org.mpris.MediaPlayer2.tarnwick", "/org/mpris/MediaPlayer2",
                                 interface, member);
  return call;
}

}  // namespace

bool Peer::call(const char* interface, const char* member, std::string* error) {
  sdbus::Message call = newCall(bus_.get(), interface, member);
  return callMessage(call, nullptr, error);
}

bool Peer::callWithInt64(const char* member, std::int64_t value, std::string* error) {
  sdbus::Message call = newCall(bus_.get(), kPlayer, member);
  sd_bus_message_append(call.get(), "x", value);
  return callMessage(call, nullptr, error);
}

bool Peer::callWithString(const char* member, const std::string& value, std::string* error) {
  sdbus::Message call = newCall(bus_.get(), kPlayer, member);
  sd_bus_message_append(call.get(), "s", value.c_str());
  return callMessage(call, nullptr, error);
}

bool Peer::setPosition(const std::string& track, std::int64_t positionUs) {
  sdbus::Message call = newCall(bus_.get(), kPlayer, "SetPosition");
  // "ox": the track as an object path, then the position in microseconds as an int64.
  sd_bus_message_append(call.get(), "ox", track.c_str(), positionUs);
  return callMessage(call, nullptr, nullptr);
}

Value Peer::get(const char* interface, const char* name, bool* ok) {
  sdbus::Message call = newCall(bus_.get(), "org.freedesktop.DBus.Properties", "Get");
  sd_bus_message_append(call.get(), "ss", interface, name);
  sdbus::Message reply;
  const bool answered = callMessage(call, &reply, nullptr);
  if (ok) *ok = answered;
  // A Get reply's body starts at the variant, so readVariant can read it without moving the cursor
  // first.
  return answered ? readVariant(reply.get()) : Value();
}

Metadata Peer::metadata() {
  sdbus::Message call = newCall(bus_.get(), "org.freedesktop.DBus.Properties", "Get");
  sd_bus_message_append(call.get(), "ss", kPlayer, "Metadata");
  sdbus::Message reply;
  if (!callMessage(call, &reply, nullptr)) return {};
  // The variant is entered here because readVariant would render an a{sv} only as "<a{sv}>".
  sd_bus_message_enter_container(reply.get(), 'v', "a{sv}");
  return readMetadata(reply.get());
}

bool Peer::set(const char* name, const char* type, const void* value, std::string* error) {
  sdbus::Message call = newCall(bus_.get(), "org.freedesktop.DBus.Properties", "Set");
  sd_bus_message_append(call.get(), "ss", kPlayer, name);
  sd_bus_message_open_container(call.get(), 'v', type);
  // The first character of type is the basic type code, and value must point at data of that
  // code's type as sd_bus_message_append_basic reads it.
  sd_bus_message_append_basic(call.get(), type[0], value);
  sd_bus_message_close_container(call.get());
  return callMessage(call, nullptr, error);
}

// Repeats the Identity read until it succeeds; each get() turns the event loop itself while it
// waits.
bool Peer::waitForPlayer() {
  return testing_support::runUntil(*app_, [&] {
    bool ok = false;
    get(kRoot, "Identity", &ok);
    return ok;
  });
}

// Filters changes_ by name, keeping arrival order.
std::vector<Value> Peer::changes(const std::string& property) const {
  std::vector<Value> values;
  for (const auto& change : changes_) {
    if (change.first == property) values.push_back(change.second);
  }
  return values;
}

bool Peer::waitForChange(const std::string& property, int count) {
  return testing_support::runUntil(
      *app_,
      [&] {
        process();
        // Counts every change of the property since the last clearSignals(), not only new ones.
        return static_cast<int>(changes(property).size()) >= count;
      },
      10000);
}

bool Peer::waitForValue(const std::string& property, const Value& value) {
  return testing_support::runUntil(
      *app_,
      [&] {
        process();
        for (const Value& announced : changes(property)) {
          if (announced == value) return true;
        }
        return false;
      },
      10000);
}

bool Peer::waitForSeeks(std::size_t count) {
  return testing_support::runUntil(
      *app_,
      [&] {
        process();
        return seeks_.size() >= count;
      },
      10000);
}

void Peer::clearSignals() {
  // Processes first so signals already queued are discarded now instead of arriving after the
  // clear.
  process();
  changes_.clear();
  seeks_.clear();
}

void Peer::drain(int ms) {
  testing_support::runUntil(
      *app_,
      [&] {
        process();
        // The predicate never holds, so the loop runs for the whole ms.
        return false;
      },
      ms);
}

}  // namespace mpris_test
