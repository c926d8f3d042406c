// Which of the sound server's devices stands behind the device a stream uses: ALSA's names
// as the ALSA device offers them, and the match against a server with two sound cards.
#include "platform/InMemoryAudioPorts.h"

#include <gtest/gtest.h>

namespace {

using Route = AudioPortDescription::ServerRoute;
using Direction = AudioPorts::Direction;

TEST(AudioPortsRoute, AlsaNamesSayWhereTheyMeetTheSoundServer)
{
    struct Case {
        const char* name;
        Route route;
        int card;
        int device;
    };
    const Case cases[] = {
        { "default", Route::serverDefault, -1, -1 },
        { "pulse", Route::serverDefault, -1, -1 },
        { "pipewire", Route::serverDefault, -1, -1 },
        { "HDA Intel PCH: ALC3246 Analog (hw:0,0)", Route::soundCard, 0, 0 },
        { "Scarlett 2i2 USB: Audio (hw:2,0)", Route::soundCard, 2, 0 },
        { "HDA Intel PCH: HDMI 1 (hw:0,7)", Route::soundCard, 0, 7 },
        { "sysdefault", Route::none, -1, -1 },
        { "dmix", Route::none, -1, -1 },
        { "jack", Route::none, -1, -1 },
        { "defaults", Route::none, -1, -1 },
        { "USB (hw:1,0) loopback", Route::none, -1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioPortDescription port = AudioPortDescription::fromAlsaName(c.name);
        EXPECT_EQ(port.name, c.name);
        EXPECT_EQ(port.route, c.route);
        EXPECT_EQ(port.card, c.card);
        EXPECT_EQ(port.cardDevice, c.device);
    }
}

// A laptop's own card (0) is the default; a USB interface (card 1) and a card whose
// device the server does not name (2) are there too.
TEST(AudioPortsRoute, AStreamDeviceFindsTheServersDeviceOnItsCard)
{
    InMemoryAudioPorts ports;
    auto device = [](const char* name, bool isDefault, int card, int cardDevice) {
        AudioPortDevice made;
        made.name = name;
        made.isDefault = isDefault;
        made.alsaCard = card;
        made.alsaDevice = cardDevice;
        return made;
    };
    ports.setDevices(Direction::input,
        { device("laptop", true, 0, 0), device("usb", false, 1, 0), device("unnamed-device", false, 2, -1) });
    ports.setDevices(Direction::output, { device("laptop-out", false, 0, 0), device("usb-out", true, 1, 0) });

    struct Case {
        const char* streamDevice;
        Direction direction;
        const char* expected; // "" for none
    };
    const Case cases[] = {
        { "default", Direction::input, "laptop" },
        { "pulse", Direction::output, "usb-out" },
        { "HDA Intel PCH: ALC3246 Analog (hw:0,0)", Direction::input, "laptop" },
        { "USB Audio: - (hw:1,0)", Direction::input, "usb" },
        { "USB Audio: - (hw:1,0)", Direction::output, "usb-out" },
        { "USB Audio: #1 (hw:1,1)", Direction::input, "" },
        { "Other: Analog (hw:2,3)", Direction::input, "unnamed-device" },
        { "Gone: Analog (hw:5,0)", Direction::input, "" },
        { "jack", Direction::input, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamDevice);
        EXPECT_EQ(
            ports.deviceFor(c.direction, AudioPortDescription::fromAlsaName(c.streamDevice)).name, QString(c.expected));
    }
    // A JACK port, or anything but ALSA, has no device of the server behind it.
    AudioPortDescription jack;
    jack.name = "system";
    EXPECT_FALSE(ports.deviceFor(Direction::output, jack).isValid());
    // No server: nothing behind the default either.
    ports.setDevices(Direction::input, {});
    EXPECT_FALSE(ports.deviceFor(Direction::input, AudioPortDescription::fromAlsaName("default")).isValid());
}

} // namespace
