/*
 * Pins FrameCodec's byte rules. A request starts with STX and the escaped code, each 0x02, 0x03 or
 * 0x10 goes out as DLE followed by its complement, and multi-byte fields are little-endian.
 * Transmit writes stop at FrameBufferSize and set an overflow flag that the next BeginRequest
 * clears. On receive, StoreRxRaw refuses a body that is too long. Unescape undoes the escaping,
 * zeroes the rest of RxBuffer and returns the first byte. The Get readers return zeros past
 * RxLength and never move past the buffer's end.
 */
#include "FrameCodec.h"
#include "Frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace zx {
namespace {

using test::Bytes;
using test::Sent;

TEST(FrameCodecRequests, BuildTheFramesOfTheCatalogueExamples) {
    FrameCodec c;
    // BeginRequest writes only STX and the escaped code, so TxLength is 2 at this point.
    c.BeginRequest(4);
    EXPECT_EQ(Sent(c), (Bytes{0x02, 0x04, 0x03}));

    c.BeginRequest(48);
    EXPECT_EQ(Sent(c), (Bytes{0x02, 0x30, 0x03}));

    c.BeginRequest(2);
    c.PutByte(3);
    c.PutLong(1.0f);
    // Traced: code 2 becomes 0x10 0xFD and byte 3 becomes 0x10 0xFC. 1.0f is 0x3F800000 and is
    // sent as 00 00 80 3F.
    EXPECT_EQ(Sent(c), (Bytes{0x02, 0x10, 0xFD, 0x10, 0xFC, 0x00, 0x00, 0x80, 0x3F, 0x03}));

    c.BeginRequest(16);
    c.PutByte(1);
    // 0x1002 goes low byte first: 0x02 becomes 0x10 0xFD, then 0x10 becomes 0x10 0xEF.
    c.PutWord(0x1002);
    EXPECT_EQ(Sent(c), (Bytes{0x02, 0x10, 0xEF, 0x01, 0x10, 0xFD, 0x10, 0xEF, 0x03}));
}

TEST(FrameCodecRequests, PutByteTakesTheLowEightBits) {
    FrameCodec a;
    FrameCodec b;
    a.BeginRequest(1);
    // 258 is 0x102, and its low eight bits are 2, which is escaped like any STX byte.
    a.PutByte(258);
    b.BeginRequest(1);
    b.PutByte(2);
    EXPECT_EQ(Sent(a), Sent(b));
    EXPECT_EQ(a.TxBuffer[2], 0x10);
    EXPECT_EQ(a.TxBuffer[3], 0xFD);
}

TEST(FrameCodecRequests, BeginRequestLeavesNoStaleBytes) {
    FrameCodec c;
    c.BeginRequest(7);
    for (int i = 0; i < 10; ++i) {
        c.PutLong(123.5f);
    }
    c.BeginRequest(4);
    EXPECT_EQ(c.TxLength, 2);
    // The ten floats left bytes behind, and every one of them must be back to zero.
    for (std::size_t i = 2; i < c.TxBuffer.size(); ++i) {
        ASSERT_EQ(c.TxBuffer[i], 0) << i;
    }
}

TEST(FrameCodecRequests, NeverWritesPastTheTransmitBuffer) {
    FrameCodec c;
    c.BeginRequest(2);
    for (int i = 0; i < 100; ++i) {
        c.PutByte(0x10); // two bytes each once escaped
    }
    // A hundred escaped bytes need 200, so the length is held at the buffer size instead.
    EXPECT_EQ(c.TxLength, FrameBufferSize);
    EXPECT_TRUE(c.TxOverflow());
    c.BeginRequest(2);
    EXPECT_FALSE(c.TxOverflow());
}

struct UnescapeCase {
    const char* name;
    Bytes body;
    Bytes expected;
    std::uint8_t code;
};

void PrintTo(const UnescapeCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameCodecUnescape : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(FrameCodecUnescape, RemovesTheEscaping) {
    const UnescapeCase& u = GetParam();
    FrameCodec c;
    c.RxBuffer.fill(0xAA); // must be cleared by Unescape
    ASSERT_TRUE(c.StoreRxRaw(u.body.data(), u.body.size()));
    // The returned value is the first unescaped byte, the frame's code. It is 0 for an empty body.
    EXPECT_EQ(c.Unescape(u.body.size()), u.code);
    EXPECT_EQ(c.RxLength, u.expected.size());
    EXPECT_EQ(Bytes(c.RxBuffer.begin(), c.RxBuffer.begin() + c.RxLength), u.expected);
    for (std::size_t i = c.RxLength; i < c.RxBuffer.size(); ++i) {
        ASSERT_EQ(c.RxBuffer[i], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FrameCodecUnescape,
    ::testing::Values(UnescapeCase{"Plain", {0x30, 0x41, 0x42}, {0x30, 0x41, 0x42}, 0x30},
                      UnescapeCase{"EscapedEtx", {0x10, 0xFC, 0x00}, {0x03, 0x00}, 0x03},
                      UnescapeCase{"AnyByteAfterDle", {0x10, 0x41}, {0xBE}, 0xBE},
                      UnescapeCase{"DleLastYieldsNothing", {0x05, 0x10}, {0x05}, 0x05},
                      UnescapeCase{"Empty", {}, {}, 0x00},
                      UnescapeCase{"DoubleDle", {0x10, 0x10, 0x01}, {0xEF, 0x01}, 0xEF}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FrameCodecReceive, BodiesLongerThanTheBufferAreRefusedWhole) {
    FrameCodec c;
    const Bytes big(200, 0x41);
    c.RxRaw.fill(0x55);
    EXPECT_FALSE(c.StoreRxRaw(big.data(), big.size()));
    // The refusal is whole: not even a prefix of the long body is stored.
    EXPECT_EQ(c.RxRaw[0], 0x55);
    const Bytes full(FrameBufferSize, 0x10); // DLE pairs: 64 bytes 0xEF, the last DLE nothing
    EXPECT_TRUE(c.StoreRxRaw(full.data(), full.size()));
    EXPECT_EQ(c.Unescape(500), 0xEF); // a count past the buffer is held to it
    EXPECT_EQ(c.RxLength, 64);
}

TEST(FrameCodecReceive, ReadersTakeLittleEndianFields) {
    FrameCodec c;
    const Bytes body{0x04, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F};
    c.StoreRxRaw(body.data(), body.size());
    c.Unescape(body.size());
    // Setting RxPos to 1 skips the code byte, the same way the record readers start.
    c.RxPos = 1;
    EXPECT_EQ(c.GetWord(), 0x1234);
    EXPECT_EQ(c.RxPos, 3);
    EXPECT_EQ(c.GetSingle(), 1.0f);
    EXPECT_EQ(c.GetByte(), 0); // beyond RxLength: zeros
}

TEST(FrameCodecReceive, ReadingPastTheBufferYieldsZerosWithoutTouchingMemory) {
    FrameCodec c;
    c.RxBuffer.fill(0xFF);
    c.RxLength = 0xFFFF; // what lies right behind the buffer must never be read
    c.RxPos = FrameBufferSize - 1;
    // The low byte is the buffer's last 0xFF. The high byte would lie past the buffer, so it reads
    // as 0 even though RxLength claims more.
    EXPECT_EQ(c.GetWord(), 0x00FF);
    EXPECT_EQ(c.RxPos, FrameBufferSize) << "the cursor stops at the end";
    EXPECT_EQ(c.GetByte(), 0);
    EXPECT_EQ(c.GetSingle(), 0.0f);
    EXPECT_EQ(c.RxPos, FrameBufferSize);
}

TEST(FrameCodecFrames, EncodeFrameEscapesABodyOfAnyLength) {
    const Bytes body{0x02, 0x03, 0x10, 0x41};
    EXPECT_EQ(EncodeFrame(body.data(), body.size()),
              (Bytes{0x02, 0x10, 0xFD, 0x10, 0xFC, 0x10, 0xEF, 0x41, 0x03}));
    // 300 body bytes plus STX and ETX make 302. EncodeFrame is not bound by FrameBufferSize.
    EXPECT_EQ(EncodeFrame(Bytes(300, 0x41).data(), 300).size(), 302u);
}

} // namespace
} // namespace zx
