// Runs the wire fuzz target (tests/fuzz/wire_fuzz.cpp) over generated
// inputs: valid encodings of every package with random bytes changed and
// cut, in every build. With KELVARS_WIRE_SEEDS=<dir> set it also writes
// the valid encodings there as seeds for the libFuzzer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "report/wire/packages.h"
#include "report/wire/session_crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace Pellix;

std::vector<std::string> ValidInputs() {
  std::vector<std::string> out;
  const auto frame = BuildUploadPayload("e", {{"a", "b"}, {"log_id", "1"}}, "k");
  out.push_back(std::string(1, '\0') + *frame);
  // A reply body with "detail" holding a response package.
  ResponsePackage response;
  response.result = -1;
  TaggedStream detail;
  detail.WriteStruct(response, 0);
  TaggedStream payload;
  // The payload map's values are byte lists.
  payload.WriteHead(WireType::kMap, 0);
  payload.WriteInt32(1, 0);
  payload.WriteString("detail", 0);
  payload.WriteByteList(detail.written(), 1);
  ReplyPacket reply;
  reply.payload.Assign(payload.written().data(), payload.written().size());
  TaggedStream body;
  reply.Write(body);
  out.push_back(std::string(1, '\1') + std::string(body.written()));
  // The request package inside the upload.
  SocketRequestPackage socket;
  TaggedStream s;
  s.SetBuffer(frame->data() + 2, static_cast<std::int64_t>(frame->size() - 4));
  socket.Read(s);
  out.push_back(std::string(1, '\2') + *DecryptAndDecompress(socket.body.view()));
  out.push_back(std::string(1, '\3') + std::string(body.written()));
  return out;
}

void Feed(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(WireFuzzSmoke, DamagedEncodingsNeverCrash) {
  const auto valid = ValidInputs();
  if (const char* dir = std::getenv("KELVARS_WIRE_SEEDS")) {
    for (std::size_t i = 0; i < valid.size(); ++i)
      std::ofstream(std::string(dir) + "/seed" + std::to_string(i)) << valid[i];
  }
  std::mt19937 rng(7121);
  for (int i = 0; i < 4000; ++i) {
    std::string s = valid[rng() % valid.size()];
    for (int k = 1 + rng() % 4; k > 0; --k) s[1 + rng() % (s.size() - 1)] = static_cast<char>(rng());
    if (rng() % 3 == 0) s.resize(1 + rng() % (s.size() - 1));
    Feed(s);
  }
}

}  // namespace
