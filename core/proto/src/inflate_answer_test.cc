/*
 * Checks InflateAnswer on streams made with zlib's own compressor: the output cap, what |out|
 * holds after a failure, and input that goes on after the stream.
 */
#include "core/proto/src/inflate_answer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace core::stn {
namespace {

std::string Compress(const std::string& in) {
  // The bound is the worst case; compress2 lowers |size| to the real length, to which the string
  // is then cut.
  uLongf size = compressBound(in.size());
  std::string out(size, '\0');
  EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(in.data()), in.size(), 9));
  out.resize(size);
  return out;
}

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A server must not make the client allocate without bound: the cap holds
// however small the compressed body is.
TEST(InflateAnswerTest, OutputIsCappedAndCappedOutputFails) {
  const std::string zeros(100000, '\0');
  const std::string packed = Compress(zeros);
  ASSERT_LT(packed.size(), 1000u);
  // A cap equal to the output length is enough; one byte less fails.
  struct Case {
    size_t cap;
    bool ok;
  } cases[] = {
      {zeros.size(), true}, {zeros.size() + 1, true}, {zeros.size() - 1, false}, {64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    // Old content must not survive: success replaces it and failure leaves it empty.
    std::string out = "left over";
    EXPECT_EQ(c.ok, InflateAnswer(U(packed), packed.size(), &out, c.cap));
    EXPECT_EQ(c.ok ? zeros : std::string(), out);
  }
}

TEST(InflateAnswerTest, BytesAfterTheStreamAreIgnored) {
  const std::string packed = Compress("hello") + "trailing";
  std::string out;
  EXPECT_TRUE(InflateAnswer(U(packed), packed.size(), &out));
  EXPECT_EQ("hello", out);
}

}  // namespace
}  // namespace core::stn
