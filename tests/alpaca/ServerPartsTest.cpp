// The server's parts that need no camera: parameter parsing, device numbers, the two
// image encodings, the command line, discovery's answer and the member table's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CameraMembers.h"
#include "DeviceDirectory.h"
#include "DiscoveryResponder.h"
#include "ImageEncoder.h"
#include "RequestParameters.h"
#include "ServerOptions.h"

namespace vrs::alpaca {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each row gives the verdict on one text read both ways, so a text valid as an integer must also
// be refused as a boolean. For an int32, a leading plus and surrounding spaces are accepted, while
// a fraction, trailing letters, a hex prefix and the empty text are not. 2147483648 is one past
// the largest int32 and must come back Malformed, not wrapped to a negative number.
TEST(RequestParameters, ValuesParseStrictlyOrNotAtAll) {
    struct Case {
        const char* text;
        ParameterState int32;
        int32_t intValue;
        ParameterState boolean;
    };
    const Case cases[] = {
        {"42", ParameterState::Valid, 42, ParameterState::Malformed},
        {"-7", ParameterState::Valid, -7, ParameterState::Malformed},
        {"+3", ParameterState::Valid, 3, ParameterState::Malformed},
        {" 5 ", ParameterState::Valid, 5, ParameterState::Malformed},
        {"2147483647", ParameterState::Valid, 2147483647, ParameterState::Malformed},
        {"2147483648", ParameterState::Malformed, 0, ParameterState::Malformed},
        {"1.5", ParameterState::Malformed, 0, ParameterState::Malformed},
        {"12abc", ParameterState::Malformed, 0, ParameterState::Malformed},
        {"", ParameterState::Malformed, 0, ParameterState::Malformed},
        {"0x10", ParameterState::Malformed, 0, ParameterState::Malformed},
        {"True", ParameterState::Malformed, 0, ParameterState::Valid},
        {"FALSE", ParameterState::Malformed, 0, ParameterState::Valid},
        {"yes", ParameterState::Malformed, 0, ParameterState::Malformed},
    };
    for (const Case& c : cases) {
        // Stored as "Value" but asked for as "value" and "VALUE", so the rows also depend on
        // lookup ignoring case.
        const RequestParameters p(Pairs{{"Value", c.text}});
        const auto i = p.int32("value");
        EXPECT_EQ(i.state, c.int32) << c.text;
        // Malformed rows hold 0 as a filler, so the value is compared only after a successful
        // parse. For booleans just the state is checked, not which truth value came out.
        if (i.valid()) {
            EXPECT_EQ(i.value, c.intValue) << c.text;
        }
        EXPECT_EQ(p.boolean("VALUE").state, c.boolean) << c.text;
    }
    // An exponent is fine for a floating-point number, but "inf" and "nan", which the C library's
    // own parsers accept, must be refused. "-1" as unsigned must fail instead of wrapping to
    // 4294967295. A name that was not sent gives Missing, which callers can tell apart from
    // Malformed.
    const RequestParameters p(Pairs{{"n", "1e3"}, {"inf", "inf"}, {"nan", "nan"}, {"neg", "-1"}});
    EXPECT_EQ(p.number("N").value, 1000.0);
    EXPECT_EQ(p.number("inf").state, ParameterState::Malformed);
    EXPECT_EQ(p.number("nan").state, ParameterState::Malformed);
    EXPECT_EQ(p.uint32("neg").state, ParameterState::Malformed);
    EXPECT_EQ(p.int32("absent").state, ParameterState::Missing);
}

TEST(RequestParameters, NamesMatchInAnyCaseAndTheFirstOfTwoCounts) {
    // The first two names differ only in case, so they count as one parameter given twice: 5 wins
    // and 6 is ignored.
    const RequestParameters p(
        Pairs{{"ClientTransactionID", "5"}, {"clienttransactionid", "6"}, {"GAIN", "100"}});
    EXPECT_EQ(p.uint32("clientTransactionId").value, 5u);
    EXPECT_EQ(p.int32("Gain").value, 100);
}

// The braces zero the fields not set here. strcpy does not check lengths, so a serial passed in
// must fit the property's array with its terminator.
_VRSCameraProperties cameraWithSerial(const char* serial, int id) {
    _VRSCameraProperties p{};
    std::strcpy(p.serialNumber, serial);
    std::strcpy(p.modelName, "Kalmi 462M");
    p.cameraID = id;
    p.maxWidth = 1920;
    p.maxHeight = 1080;
    return p;
}

// First numbers go out in serial order, not bus order: the bus lists VS3, VS1, VS2, yet VS1
// becomes 0. After that a number belongs to its serial, even while that camera is away.
TEST(DeviceDirectory, NumbersFollowSerialsAndStayWithTheirCamera) {
    std::vector<_VRSCameraProperties> bus = {cameraWithSerial("VS3", 0), cameraWithSerial("VS1", 1),
                                             cameraWithSerial("VS2", 2)};
    // The lister captures `bus` by reference, so assigning to `bus` below changes what the next
    // refresh() finds. Until that refresh the directory keeps its earlier picture.
    DeviceDirectory devices([&] { return bus; });
    devices.refresh();
    auto serialAt = [&](uint32_t n) {
        return devices.find(n) ? devices.find(n)->serial() : std::string("-");
    };
    EXPECT_EQ(serialAt(0), "VS1");
    EXPECT_EQ(serialAt(1), "VS2");
    EXPECT_EQ(serialAt(2), "VS3");

    // VS1 leaves; a newcomer sorts before everyone but gets the next number.
    bus = {cameraWithSerial("VS3", 0), cameraWithSerial("VS2", 2), cameraWithSerial("VS0", 1)};
    devices.refresh();
    // Number 0 stays reserved for the absent VS1, so VS0 gets 3 although it sorts first.
    // attached() counts the three cameras present, not the four numbers given out.
    EXPECT_EQ(serialAt(0), "-");
    EXPECT_EQ(serialAt(1), "VS2");
    EXPECT_EQ(serialAt(2), "VS3");
    EXPECT_EQ(serialAt(3), "VS0");
    EXPECT_EQ(devices.attached().size(), 3u);

    // VS1 returns under another identifier and has its number again.
    bus.push_back(cameraWithSerial("VS1", 5));
    devices.refresh();
    ASSERT_NE(devices.find(0), nullptr);
    // The camera is recognised by its serial while its properties are replaced: the identifier was
    // 1 before and is 5 now. Nothing at number 4 shows that the return did not use up a new
    // number.
    EXPECT_EQ(devices.find(0)->properties().cameraID, 5);
    EXPECT_EQ(devices.find(4), nullptr);

    // Asked again at once, the bus is not looked at again.
    int looks = 0;
    DeviceDirectory counted([&] {
        ++looks;
        return bus;
    });
    // The first call has no earlier look to rely on and must ask the bus; the second falls within
    // the hour and must not. A plain refresh() asks regardless of age.
    counted.refreshIfOlder(std::chrono::hours(1));
    counted.refreshIfOlder(std::chrono::hours(1));
    EXPECT_EQ(looks, 1);
    counted.refresh();
    EXPECT_EQ(looks, 2);
}

// A frame whose pixel (x, y) holds 1000 + 10 x + y (or x + 16 y in 8 bits).
FramePtr frameOf(int width, int height, _VRSImageFormat format) {
    auto f = std::make_shared<CapturedFrame>();
    f->image.width = width;
    f->image.height = height;
    f->image.format = format;
    // byteCount() depends on the size and format, so those are set before the buffer is sized.
    f->image.data.resize(f->image.byteCount());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            if (format == VRS_RAW16) {
                const uint16_t v = uint16_t(1000 + 10 * x + y);
                std::memcpy(f->image.data.data() + 2 * i, &v, 2);
            } else {
                // At the largest size used here, 130 by 7, the top value is 129 + 16 * 6 = 225,
                // which still fits a byte.
                f->image.data[i] = uint8_t(x + 16 * y);
            }
        }
    return f;
}

// Drains the encoder, so an encoder can be read this way once. The piece is emptied after each
// round so that no bytes are added to the result twice.
std::string encodeAll(ImageEncoder& e) {
    std::string out, piece;
    while (e.next(piece)) {
        out += piece;
        piece.clear();
    }
    return out;
}

// Reads the header as 32-bit words in the host's byte order; memcpy avoids any alignment demand on
// the string's buffer.
int32_t field(const std::string& bytes, int index) {
    int32_t v;
    std::memcpy(&v, bytes.data() + 4 * index, 4);
    return v;
}

TEST(ImageEncoder, ImageBytesGivesTheHeaderThenColumnsTopToBottom) {
    // Wider than one piece, so columns cross piece boundaries.
    for (const _VRSImageFormat format : {VRS_RAW16, VRS_RAW8}) {
        const FramePtr frame = frameOf(130, 7, format);
        ImageEncoder e(frame, ImageEncoder::Encoding::ImageBytes, 77, 88);
        const std::string bytes = encodeAll(e);
        ASSERT_EQ(bytes.size(), e.imageBytesSize());
        EXPECT_EQ(field(bytes, 0), 1);
        EXPECT_EQ(field(bytes, 1), 0);
        EXPECT_EQ(field(bytes, 2), 77);
        EXPECT_EQ(field(bytes, 3), 88);
        // The eleven words checked here take 11 * 4 = 44 bytes, so the pixels start right behind
        // them.
        EXPECT_EQ(field(bytes, 4), 44);
        EXPECT_EQ(field(bytes, 5), ImageEncoder::Int32);
        EXPECT_EQ(field(bytes, 6), format == VRS_RAW16 ? ImageEncoder::UInt16 : ImageEncoder::Byte);
        EXPECT_EQ(field(bytes, 7), 2);
        EXPECT_EQ(field(bytes, 8), 130);
        EXPECT_EQ(field(bytes, 9), 7);
        EXPECT_EQ(field(bytes, 10), 0);
        const size_t size = format == VRS_RAW16 ? 2 : 1;
        for (int x = 0; x < 130; ++x)
            for (int y = 0; y < 7; ++y) {
                // Starts at zero because an 8-bit pixel fills just one byte of it, the lowest on a
                // little-endian host. The offset runs down a column first: 16-bit pixel (2, 3)
                // lies at 44 + (2 * 7 + 3) * 2 = 78.
                uint32_t v = 0;
                std::memcpy(&v, bytes.data() + 44 + (size_t(x) * 7 + y) * size, size);
                ASSERT_EQ(v, frame->at(x, y)) << x << "," << y;
            }
    }
}

TEST(ImageEncoder, JsonGivesTheSameArrayWithTypeAndRankFirst) {
    const FramePtr frame = frameOf(70, 3, VRS_RAW16);
    ImageEncoder e(frame, ImageEncoder::Encoding::Json, 5, 6);
    const std::string text = encodeAll(e);
    // The length is asked of a fresh encoder that has produced nothing, since it has to be known
    // before the first piece is sent.
    EXPECT_EQ(text.size(), ImageEncoder(frame, ImageEncoder::Encoding::Json, 5, 6).jsonSize());
    // Checked on the raw text, because the parsed object does not keep the order of its keys.
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(text.rfind("{\"Type\":2,\"Rank\":2,", 0), 0u);
    const auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j["ClientTransactionID"], 5);
    EXPECT_EQ(j["ServerTransactionID"], 6);
    EXPECT_EQ(j["ErrorNumber"], 0);
    ASSERT_EQ(j["Value"].size(), 70u);
    for (int x = 0; x < 70; ++x) {
        ASSERT_EQ(j["Value"][x].size(), 3u);
        for (int y = 0; y < 3; ++y) ASSERT_EQ(j["Value"][x][y], frame->at(x, y));
    }
    // Numbers of every width, for the length worked out ahead.
    for (const _VRSImageFormat format : {VRS_RAW8, VRS_RAW16}) {
        auto mixed = std::make_shared<CapturedFrame>(*frameOf(9, 4, format));
        if (format == VRS_RAW16) {
            // These land on pixels 0, 5 and 10, putting numbers of five, one and two digits among
            // the four-digit ones. A length computed from a fixed width per pixel would be wrong.
            // The 8-bit frame already mixes one and two digits, with values from 0 to 56.
            const uint16_t wide[3] = {65535, 7, 42};
            for (int i = 0; i < 3; ++i) std::memcpy(mixed->image.data.data() + 2 * (5 * i), &wide[i], 2);
        }
        ImageEncoder m(mixed, ImageEncoder::Encoding::Json, 0, 1);
        EXPECT_EQ(encodeAll(m).size(), ImageEncoder(mixed, ImageEncoder::Encoding::Json, 0, 1).jsonSize());
    }
    // Without a client number there is none in the reply.
    ImageEncoder anonymous(frame, ImageEncoder::Encoding::Json, 0, 6);
    EXPECT_FALSE(nlohmann::json::parse(encodeAll(anonymous)).contains("ClientTransactionID"));
}

// An IPv6 host needs brackets, which are stripped from the result; without them "::1:80" leaves
// unclear where the port begins. Ports run from 0 to 65535, and an empty host is refused with or
// without brackets.
TEST(ServerOptions, ListenTakesAnAddressAndAPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"0.0.0.0:11111", true, "0.0.0.0", 11111},
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"[::]:8080", true, "::", 8080},
        {"[::1]:65535", true, "::1", 65535},
        {"::1:80", false, "", 0},
        {"127.0.0.1", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {":80", false, "", 0},
        {"127.0.0.1:8o", false, "", 0},
        {"[]:80", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        // Starts outside the valid range, so the row expecting port 0 passes only if the parser
        // really wrote it.
        int port = -1;
        EXPECT_EQ(ServerOptions::parseListen(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// The question must match in full, including case and length: 15 or 17 characters fail just as a
// different last digit does. An empty string means there is nothing to answer.
TEST(DiscoveryResponder, AnswersTheQuestionAloneWithThePort) {
    EXPECT_EQ(DiscoveryResponder::answer("alpacadiscovery1", 16, 11111), "{\"AlpacaPort\":11111}");
    for (const char* other :
         {"alpacadiscovery2", "alpacadiscovery", "alpacadiscovery1x", "ALPACADISCOVERY1", ""})
        EXPECT_EQ(DiscoveryResponder::answer(other, strlen(other), 11111), "") << other;
}

// The camera is never connected, so the table shows how far each request gets. An unknown name, a
// wrong method or a missing parameter ends it early, and "Gain" is unknown because member names
// are matched in lower case. A request that passes those checks is Done even when the device
// reports an error, as "gain" does with NotConnected.
TEST(CameraMembers, RequestsAreCheckedBeforeTheyRun) {
    CameraDevice camera(0, cameraWithSerial("VS1", 15));
    const RequestParameters none;
    struct Case {
        const char* member;
        Method method;
        MemberReply::Kind kind;
        int32_t error;
    };
    const Case cases[] = {
        {"nosuchmember", Method::Get, MemberReply::Kind::UnknownMember, 0},
        {"Gain", Method::Get, MemberReply::Kind::UnknownMember, 0},
        {"name", Method::Put, MemberReply::Kind::WrongMethod, 0},
        {"startexposure", Method::Get, MemberReply::Kind::WrongMethod, 0},
        {"connected", Method::Put, MemberReply::Kind::BadParameter, 0},
        {"gain", Method::Get, MemberReply::Kind::Done, int32_t(AlpacaError::NotConnected)},
        {"imagearray", Method::Get, MemberReply::Kind::Done, int32_t(AlpacaError::NotConnected)},
        {"connected", Method::Get, MemberReply::Kind::Done, 0},
        {"name", Method::Get, MemberReply::Kind::Done, 0},
        {"interfaceversion", Method::Get, MemberReply::Kind::Done, 0},
    };
    for (const Case& c : cases) {
        const MemberReply r = CameraMembers::run(camera, c.member, c.method, none);
        EXPECT_EQ(r.kind, c.kind) << c.member;
        if (r.kind == MemberReply::Kind::Done) {
            EXPECT_EQ(r.outcome.number, c.error) << c.member;
        }
        // A request refused before it ran has no device outcome to report, so it must carry a text
        // saying what was wrong.
        if (r.kind != MemberReply::Kind::Done) {
            EXPECT_FALSE(r.problem.empty()) << c.member;
        }
    }
    // The name comes from the model name in the properties, so it can be read without a
    // connection.
    EXPECT_EQ(CameraMembers::run(camera, "name", Method::Get, none).value, "Kalmi 462M");
}

}  // namespace
}  // namespace vrs::alpaca
