// A small, fast HTTP/1.1 file server for the download benchmark, so that the
// clients and not the server set the pace:
//   bench_file_server <file>
// Listens on 127.0.0.1 (a free port), prints {"http": <port>} on stdout and
// serves until its stdin closes. Every path serves the file; HEAD, GET,
// "Range: bytes=a-b" and "a-" (206 with Content-Range, 416 past the end),
// keep-alive, and ?rate=<bytes per second> limits each connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Serves one file over HTTP/1.1 on loopback, one detached thread per accepted connection. main
// opens the file and stores its descriptor and size in these two globals, which every connection
// thread reads and none changes. Serve reads each request head, takes a rate from the request line
// and a range through HeaderValue, writes the headers with SendAll and the body with SendRange. It
// loops for keep-alive until a read or write fails.
int g_file = -1;
std::int64_t g_size = 0;

bool SendAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Sends [from, to) of the file, at most `rate` bytes a second when rate > 0.
bool SendRange(int fd, std::int64_t from, std::int64_t to, std::int64_t rate) {
  // Pacing counts from the start of the whole range, so a slow sendfile is made up by shorter
  // sleeps later: at rate 1000000, after 300000 bytes the next piece waits until 300 ms past
  // began.
  auto began = std::chrono::steady_clock::now();
  std::int64_t sent = 0;
  off_t offset = from;
  while (offset < to) {
    std::int64_t piece = to - offset;
    if (piece > (4 << 20)) piece = 4 << 20;
    // With a rate, pieces are at most a tenth of it, about ten sleeps a second; a rate below 10
    // gives 1-byte pieces.
    if (rate > 0 && piece > rate / 10) piece = rate / 10 > 0 ? rate / 10 : 1;
    // sendfile moves offset forward itself, so the loop needs no other position.
    ssize_t n = sendfile(fd, g_file, &offset, static_cast<std::size_t>(piece));
    if (n <= 0) return false;
    sent += n;
    if (rate > 0) {
      auto due = began + std::chrono::microseconds(sent * 1000000 / rate);
      std::this_thread::sleep_until(due);
    }
  }
  return true;
}

std::string HeaderValue(const std::string& head, const char* name) {
  std::string lower = head;
  // Only the copy is lowered, so the name matches in any case while the value is cut from the
  // original head at the same index; the leading CRLF in the key keeps the request line from
  // matching.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string key = std::string("\r\n") + name + ":";
  auto at = lower.find(key);
  if (at == std::string::npos) return {};
  auto start = at + key.size();
  auto end = head.find("\r\n", start);
  std::string value = head.substr(start, end - start);
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  return value;
}

void Serve(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string buffer;
  char chunk[8192];
  for (;;) {
    std::size_t end;
    // Bytes past a head's blank line stay in buffer and start the next request.
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      // A head still unfinished past 64 KiB closes the connection.
      if (n <= 0 || buffer.size() > 65536) {
        close(fd);
        return;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    // The last header's CRLF is kept so HeaderValue finds where that value ends.
    std::string head = buffer.substr(0, end + 2);
    buffer.erase(0, end + 4);
    bool is_head = head.rfind("HEAD ", 0) == 0;
    std::int64_t rate = 0;
    auto q = head.find("rate=");
    auto line_end = head.find("\r\n");
    // The rate counts only when "rate=" falls in the request line; atoll stops at the first
    // non-digit.
    if (q != std::string::npos && q < line_end) rate = std::atoll(head.c_str() + q + 5);

    std::int64_t from = 0, to = g_size;
    bool ranged = false;
    std::string range = HeaderValue(head, "range");
    if (range.rfind("bytes=", 0) == 0) {
      char* rest = nullptr;
      from = std::strtoll(range.c_str() + 6, &rest, 10);
      // A start at or past the end gets 416 with no body, and the connection stays open.
      if (from >= g_size) {
        std::string reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nContent-Range: bytes */" +
                            std::to_string(g_size) + "\r\n\r\n";
        if (!SendAll(fd, reply)) break;
        continue;
      }
      if (rest && *rest == '-' && rest[1] >= '0' && rest[1] <= '9') {
        std::int64_t last = std::strtoll(rest + 1, nullptr, 10);
        // "a-b" is clamped to the file; "a-" keeps the end. Size 100, bytes=90-200: to is 100, and
        // the reply says bytes 90-99/100.
        to = last + 1 < g_size ? last + 1 : g_size;
      }
      ranged = true;
    }
    std::string reply = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    reply += "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n";
    reply += "Content-Length: " + std::to_string(to - from) + "\r\n";
    if (ranged)
      reply += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + "/" +
               std::to_string(g_size) + "\r\n";
    reply += "\r\n";
    if (!SendAll(fd, reply)) break;
    if (!is_head && !SendRange(fd, from, to, rate)) break;
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_file_server <file>\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);  // a client that hangs up ends its connection only
  g_file = open(argv[1], O_RDONLY);
  struct stat st {};
  if (g_file < 0 || fstat(g_file, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  g_size = st.st_size;
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is left zero, so bind picks a free one and getsockname reads it back into addr.
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("listen");
    return 1;
  }
  std::printf("{\"http\": %d}\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  // Ends the whole process when stdin closes.
  std::thread([] {
    char c;
    while (read(0, &c, 1) > 0) {
    }
    std::_Exit(0);
  }).detach();
  for (;;) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::thread(Serve, fd).detach();
  }
}
