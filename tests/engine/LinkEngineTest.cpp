// The transaction engine on a pseudo-terminal, under a clock the test moves: what goes on the
// line, and when, as a module at the far end would see it.
#include "LinkEngine.h"
#include "../serial/SerialFixture.h"
#include "Frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx::test {
namespace {

// Owner records what the engine reports back: the code of each answered request and of each
// request that got no response. HoldsLine returns Holding, which the test sets to play an owner
// still busy with the line.
class Owner final : public LinkEngine::Client {
public:
    void Answered(std::uint8_t code, RequestQueue::Arrival) override { Answers.push_back(code); }
    void Leaving(const RequestQueue::Request&) override {}
    void NoResponse(const RequestQueue::Request& request) override {
        TimedOut.push_back(request.Code);
    }
    void TransmitQueueFull() override {}
    bool HoldsLine() const override { return Holding; }
    void RecordFailed(const std::string&) override {}

    std::vector<std::uint8_t> Answers, TimedOut;
    bool Holding = false;
};

class EngineOnPty : public SerialFixture {
protected:
    // Engine is built from Codec and Client, so both must be declared before Engine; members start
    // in declaration order, and moving Engine up would hand it unconstructed objects.
    EngineOnPty() : Engine(Port, Packet, Codec, Client) {
        // These connections route the port's trigger timer and each decoded packet into the
        // engine; without them no time-out or answer would reach it.
        QObject::connect(&Port, &ComPort::OnTriggerTimer,
                         [this](quint16 handle) { Engine.OnTrigger(handle); });
        QObject::connect(&Packet, &DataPacket::OnPacket,
                         [this](const quint8* data, int size) { Engine.OnPacket(data, size); });
        Engine.Open(1, false);
    }

    void Send(const Request& request, bool live = false) {
        // BuildRequest puts the request's frame into the codec, which Engine.Send then queues; the
        // assertion fails the test if the engine refuses it.
        BuildRequest(Codec, request);
        ASSERT_TRUE(Engine.Send(RequestQueue::Sets::Nothing, {}, live));
    }

    FrameCodec Codec;
    Owner Client;
    LinkEngine Engine;
};

const Request LiveRead{.Code = cmdReadActiveInput, .Range = 3};
const Request Choice{.Code = cmdSelectInputRange, .Range = 5};

TEST_F(EngineOnPty, ARequestQueuedBehindOneThatTimesOutLeavesRightAfterTheTimeOut) {
    Send(LiveRead, true);
    Send(Choice);
    // Reading exactly one frame's length and finding LiveRead shows that Choice was held back.
    EXPECT_EQ(Pty.ReadExactly(Built(LiveRead).size()), Built(LiveRead))
        << "one request on the line at a time";

    // Exactly ResponseTimeoutTicks is still within the time allowed; the time-out fires only on
    // the tick after.
    Clock.AdvanceTicks(ResponseTimeoutTicks);
    EXPECT_TRUE(Pty.ReadAvailable(50).empty()) << "the first still has its time";
    Clock.AdvanceTicks(1);
    EXPECT_EQ(Client.TimedOut, std::vector<std::uint8_t>{cmdReadActiveInput});
    EXPECT_EQ(Pty.ReadExactly(Built(Choice).size()), Built(Choice))
        << "the waiting one leaves at the time-out";
}

TEST_F(EngineOnPty, WhileItsOwnerHoldsTheLineAQueuedRequestWaitsForItToResume) {
    Send(Choice);
    Send(LiveRead, true);
    EXPECT_EQ(Pty.ReadExactly(Built(Choice).size()), Built(Choice));
    Client.Holding = true; // "No response !" is being read
    // The time-out is still reported while Holding is true, but the queued LiveRead goes out only
    // after Holding is cleared and Resume is called.
    Clock.AdvanceTicks(ResponseTimeoutTicks + 1);
    EXPECT_EQ(Client.TimedOut, std::vector<std::uint8_t>{cmdSelectInputRange});
    EXPECT_TRUE(Pty.ReadAvailable(50).empty());
    Client.Holding = false;
    Engine.Resume();
    EXPECT_EQ(Pty.ReadExactly(Built(LiveRead).size()), Built(LiveRead));
}

} // namespace
} // namespace zx::test
