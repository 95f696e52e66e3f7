#include "PrivatePulse.h"

#include "Processes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace bench {

PrivatePulse::PrivatePulse(const std::string& folder, int rate) : folder_(folder), socket_(folder + "/native") {
  for (const char* sub : {"/config", "/config/pulse", "/runtime", "/state"}) mkdir((folder + sub).c_str(), 0700);
  // The daemon's own rate too, so that it does not switch the sink to the
  // stream's rate and spare the resampling a desktop would do.
  std::ofstream(folder + "/config/pulse/daemon.conf")
      << "default-sample-rate = " << rate << "\nalternate-sample-rate = " << rate << "\navoid-resampling = no\n";
  std::ofstream(folder + "/bench.pa") << "load-module module-null-sink sink_name=bench rate=" << rate
                                       << " channels=2\nset-default-sink bench\n"
                                       << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                       << socket_ << "\n";
  // No session bus and no display: nothing of the user's session is reached.
  pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                "--use-pid-file=no", "--log-target=file:" + folder + "/pulse.log", "-F", folder + "/bench.pa"},
               {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config", "XDG_RUNTIME_DIR=" + folder + "/runtime",
                "PULSE_RUNTIME_PATH=" + folder + "/runtime", "PULSE_STATE_PATH=" + folder + "/state",
                "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "PULSE_SERVER"});
  if (pid_ < 0) {
    failure_ = "pulseaudio is not installed";
    return;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream log(folder + "/pulse.log");
      std::string line, last;
      while (std::getline(log, line)) last = line;
      failure_ = "pulseaudio ended at its start" + (last.empty() ? std::string() : ": " + last);
      return;
    }
    if (answers()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stopProcess(pid_, 2);
  pid_ = -1;
  failure_ = "pulseaudio did not answer within 10 s";
}

PrivatePulse::~PrivatePulse() {
  if (pid_ > 0) stopProcess(pid_, 2);
}

std::vector<std::string> PrivatePulse::clientEnvironment() const {
  return {"PULSE_SERVER=unix:" + socket_};
}

std::string PrivatePulse::pactl(const std::string& arguments) const {
  std::string command = "PULSE_SERVER=unix:" + socket_ + " pactl " + arguments + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pclose(pipe) != 0) output.clear();
  }
  return output;
}

bool PrivatePulse::answers() const { return pactl("info").find("Server Name") != std::string::npos; }

void PrivatePulse::countStreams(int& connected, int& running) const {
  connected = running = -1;
  if (!answers()) return;
  std::istringstream list(pactl("list sink-inputs"));
  connected = running = 0;
  std::string line;
  while (std::getline(list, line)) {
    if (line.rfind("Sink Input #", 0) == 0) ++connected;
    if (line.find("Corked: no") != std::string::npos) ++running;
  }
}

int PrivatePulse::sinkRate() const {
  std::istringstream list(pactl("list short sinks"));
  std::string line;
  while (std::getline(list, line)) {
    const size_t hz = line.find("Hz");
    if (hz == std::string::npos) continue;
    const size_t start = line.rfind(' ', hz - 1);
    return std::atoi(line.substr(start == std::string::npos ? 0 : start + 1).c_str());
  }
  return 0;
}

namespace {

// "NAME: 1234 usec..." (NAME without its leading tabs) in ms; -1 when `line` is not such.
double usecField(const std::string& line, const std::string& name) {
  const size_t at = line.find_first_not_of('\t');
  if (at == std::string::npos || line.compare(at, name.size() + 1, name + ":") != 0) return -1;
  return std::atof(line.c_str() + at + name.size() + 1) / 1000.0;
}

// The quoted value of "NAME = "value"" (NAME without its leading tabs); false when `line` is not such.
bool property(const std::string& line, const std::string& name, std::string& value) {
  const size_t at = line.find_first_not_of('\t');
  if (at == std::string::npos || line.compare(at, name.size() + 4, name + " = \"") != 0) return false;
  value = line.substr(at + name.size() + 4);
  if (!value.empty() && value.back() == '"') value.pop_back();
  return true;
}

}  // namespace

double PrivatePulse::sinkLatencyMs() const {
  std::istringstream list(pactl("list sinks"));
  std::string line;
  while (std::getline(list, line)) {
    const size_t configured = line.find("configured ");
    if (line.find("Latency:") != std::string::npos && configured != std::string::npos)
      return std::atof(line.c_str() + configured + 11) / 1000.0;
  }
  return -1;
}

std::vector<PrivatePulse::Stream> PrivatePulse::playbackStreams() const {
  std::istringstream list(pactl("list sink-inputs"));
  std::vector<Stream> streams;
  std::string line;
  while (std::getline(list, line)) {
    if (line.rfind("Sink Input #", 0) == 0) streams.emplace_back();
    if (streams.empty()) continue;
    Stream& stream = streams.back();
    const double buffer = usecField(line, "Buffer Latency"), sink = usecField(line, "Sink Latency");
    if (buffer >= 0) stream.bufferMs = buffer;
    if (sink >= 0) stream.sinkMs = sink;
    property(line, "application.name", stream.application);
    property(line, "media.name", stream.media);
  }
  return streams;
}

}  // namespace bench
