#include "platform/digest.h"

#include <gtest/gtest.h>

namespace dornic::platform {
namespace {

TEST(Sha256Hex, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RandomBytes, FillsEveryByte) {
  // Two draws of 64 bytes are equal with negligible probability; an unfilled
  // buffer would leave them both zero.
  unsigned char a[64] = {}, b[64] = {};
  ASSERT_TRUE(RandomBytes(a, sizeof a));
  ASSERT_TRUE(RandomBytes(b, sizeof b));
  EXPECT_NE(std::string(reinterpret_cast<char*>(a), sizeof a), std::string(reinterpret_cast<char*>(b), sizeof b));
}

TEST(RandomBytes, AReplacedSourceServesAndItsFailureIsReturned) {
  RandomSource saved = SetRandomSource([](unsigned char*, std::size_t) -> Result<> { return Fail(New("no entropy")); });
  unsigned char a[8] = {};
  auto failed = RandomBytes(a, sizeof a);
  SetRandomSource(saved);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "no entropy");
  EXPECT_TRUE(RandomBytes(a, sizeof a));
  // An empty source brings the kernel's back.
  SetRandomSource(nullptr);
  EXPECT_TRUE(RandomBytes(a, sizeof a));
}

}  // namespace
}  // namespace dornic::platform
