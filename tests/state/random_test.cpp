/*
 * Pins the generator to literal outputs, so a change in its arithmetic or in how many draws it
 * takes fails a comparison. Drawing advances the RandomState passed in, so a sequence is repeated
 * only by starting from a fresh state. RandomX and RandomY consume a varying number of draws per
 * value.
 */
#include <gtest/gtest.h>

#include <vector>

#include "state/random.h"

namespace zv {
namespace {

// The sequence is pinned exactly: the same seed must give the same star
// field and the same robot decisions as always.
TEST(Random, FromTheAllZeroStateGivesTheKnownBytes) {
  RandomState rng;
  std::vector<uint16_t> results;
  for (int i = 0; i < 10; ++i) results.push_back(Random(rng));
  const std::vector<uint16_t> expected = {0x0001, 0x0102, 0x0203, 0x0304, 0x0406,
                                          0x060A, 0x0A10, 0x1018, 0x1823, 0x2334};
  EXPECT_EQ(results, expected);
}

RandomState SecondExample() {
  RandomState rng;
  rng.s = {0, 0x40, 0xE2, 0x01, 0x00, 0};
  return rng;
}

TEST(Random, CarriesThroughBothAdditions) {
  RandomState rng = SecondExample();
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 6; ++i) bytes.push_back(static_cast<uint8_t>(Random(rng)));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x43, 0x28, 0x4B, 0xCD, 0x53}));
  RandomState again = SecondExample();
  EXPECT_EQ(Random(again), 0x4041);
}

TEST(Random, PlayfieldDrawsRejectAndCountTheirDraws) {
  RandomState rng = SecondExample();
  std::vector<uint16_t> xs;
  // The values fit a draw's low ten bits, with those out of range thrown away: the third draw,
  // 0x4328, would give 808, past 631, so 75 from the fourth comes next.
  for (int i = 0; i < 5; ++i) xs.push_back(RandomX(rng));
  EXPECT_EQ(xs, (std::vector<uint16_t>{65, 323, 75, 339, 78}));
  RandomState counted = SecondExample();
  for (int i = 0; i < 9; ++i) Random(counted);
  EXPECT_EQ(rng, counted);  // nine draws in all

  rng = SecondExample();
  std::vector<uint16_t> ys;
  for (int i = 0; i < 5; ++i) ys.push_back(RandomY(rng));
  // The second draw's low byte, 0x43 or 67, would be in range but is absent, so RandomY looks at
  // more than that byte.
  EXPECT_EQ(ys, (std::vector<uint16_t>{65, 75, 78, 111, 185}));
}

TEST(Random, PlayfieldDrawsStayInTheirRanges) {
  RandomState rng;
  for (int i = 0; i < 20000; ++i) {
    const uint16_t x = RandomX(rng);
    const uint16_t y = RandomY(rng);
    ASSERT_TRUE(x >= 8 && x <= 631) << x;
    ASSERT_TRUE(y >= 8 && y <= 191) << y;
  }
}

}  // namespace
}  // namespace zv
