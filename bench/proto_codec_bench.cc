// The long-link codec's cost per body: PUBLISH pack + encrypt of 1 KB and
// 32 KB bodies, and unpack + decrypt of PUBACK answers of the same sizes,
// beside raw EVP AES-128-CBC encryption of the same number of bytes (the
// limit: the cipher alone) in the same run, and raw EVP decryption beside the
// answer path.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/rate_reporter.h"
#include "core/comm/autobuffer.h"
#include "core/proto/src/mqtt/mqtt_longlink_packer.h"
#include "core/proto/src/payload_cipher.h"

namespace {

const std::string kKey = "bench-builtin-k1";

std::string Body(size_t size) { return std::string(size, 'b'); }

// The ciphertext length the scheme produces for |size| bytes.
size_t SealedSize(size_t size) { return size + 4 + (16 - (size + 4) % 16); }

void BM_PublishPackEncrypt(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  AutoBuffer topic, extension;
  topic.Write("MS", 2);
  std::string body = Body(size);
  extension.Write(body.data(), body.size());
  for (auto _ : state) {
    AutoBuffer packed;
    core::proto::longlink_pack(11, 7, topic, extension, packed, nullptr);
    benchmark::DoNotOptimize(packed.Ptr());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_PubAckUnpackDecrypt(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  std::string sealed = core::proto::EncodeData(Body(size));
  std::string remaining = std::string{0, 7, 0} + sealed;
  std::string packet(1, '\x40');
  for (size_t n = remaining.size();;) {
    unsigned char digit = n & 0x7F;
    n >>= 7;
    packet.push_back(static_cast<char>(n > 0 ? digit | 0x80 : digit));
    if (n == 0) break;
  }
  packet += remaining;
  AutoBuffer received;
  received.Write(packet.data(), packet.size());
  for (auto _ : state) {
    uint32_t cmdid = 0, seq = 0;
    size_t len = 0;
    AutoBuffer body, extension;
    int rc = core::proto::longlink_unpack(received, cmdid, seq, len, body, extension, nullptr);
    if (rc != 0 || body.Length() != size + 1) state.SkipWithError("answer not decrypted");
    benchmark::DoNotOptimize(body.Ptr());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// One key setup and one CBC pass over the ciphertext's length, nothing else.
void RawEvp(benchmark::State& state, bool encrypt) {
  size_t size = static_cast<size_t>(state.range(0));
  std::string in = Body(SealedSize(size));
  std::vector<unsigned char> out(in.size());
  const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
  for (auto _ : state) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, key, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0, tail = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(in.data()),
                     static_cast<int>(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_RawEvpAes128CbcEncrypt(benchmark::State& state) { RawEvp(state, true); }
// CBC decryption runs its blocks in parallel, so the answer path gets its own limit.
void BM_RawEvpAes128CbcDecrypt(benchmark::State& state) { RawEvp(state, false); }

BENCHMARK(BM_PublishPackEncrypt)->Arg(1024)->Arg(32768);
BENCHMARK(BM_PubAckUnpackDecrypt)->Arg(1024)->Arg(32768);
BENCHMARK(BM_RawEvpAes128CbcEncrypt)->Arg(1024)->Arg(32768);
BENCHMARK(BM_RawEvpAes128CbcDecrypt)->Arg(1024)->Arg(32768);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  core::proto::SetBuiltinPayloadKey(kKey);
  quorvel_bench::RateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto rate = [&](const std::string& name) {
    auto it = reporter.rates.find(name);
    return it == reporter.rates.end() ? 0.0 : it->second;
  };
  printf("\n== figures (body bytes per second; the limit is raw EVP AES-128-CBC)\n");
  for (int size : {1024, 32768}) {
    std::string arg = "/" + std::to_string(size);
    double enc = rate("BM_RawEvpAes128CbcEncrypt" + arg);
    double dec = rate("BM_RawEvpAes128CbcDecrypt" + arg);
    double pack = rate("BM_PublishPackEncrypt" + arg);
    double unpack = rate("BM_PubAckUnpackDecrypt" + arg);
    printf("%5d B: pack+encrypt %.0f MB/s vs raw EVP encrypt %.0f MB/s, ratio %.3f\n", size,
           pack / 1e6, enc / 1e6, enc > 0 ? pack / enc : 0.0);
    printf("%5d B: unpack+decrypt %.0f MB/s vs raw EVP decrypt %.0f MB/s, ratio %.3f\n", size,
           unpack / 1e6, dec / 1e6, dec > 0 ? unpack / dec : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
