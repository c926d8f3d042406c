// The portal's "color-scheme" value as it may arrive: plain, in one variant or more, or
// of a type no colour scheme has.
#include "platform/DesktopAppearance.h"

#include <QDBusVariant>
#include <gtest/gtest.h>

namespace {

// Wraps the value in depth layers of QDBusVariant, as a reply may carry it; at depth 0 the value
// comes back unchanged.
QVariant inVariants(const QVariant& value, int depth)
{
    QVariant wrapped = value;
    for (int i = 0; i < depth; ++i)
        wrapped = QVariant::fromValue(QDBusVariant(wrapped));
    return wrapped;
}

TEST(DesktopAppearance, ColorSchemeValuesMapOntoInterfaceStyles)
{
    struct Case {
        const char* name;
        QVariant value;
        InterfaceStyle expected;
    };
    // Only integer 1 and 2, signed or unsigned, choose a style; text, a truth value or a real
    // stays unspecified even when it reads as 1 or 2.
    const Case cases[] = {
        { "dark", QVariant(1u), InterfaceStyle::dark },
        { "light", QVariant(2u), InterfaceStyle::light },
        { "no preference", QVariant(0u), InterfaceStyle::unspecified },
        { "unknown value", QVariant(7u), InterfaceStyle::unspecified },
        { "signed dark", QVariant(1), InterfaceStyle::dark },
        { "text", QVariant(QStringLiteral("1")), InterfaceStyle::unspecified },
        { "truth value", QVariant(true), InterfaceStyle::unspecified },
        { "real", QVariant(2.0), InterfaceStyle::unspecified },
        { "nothing", QVariant(), InterfaceStyle::unspecified },
    };
    for (const Case& c : cases) {
        // Every case must map the same at each depth, so the mapping has to unwrap every layer
        // before reading the number.
        for (int depth : { 0, 1, 2 }) {
            EXPECT_EQ(DesktopAppearance::styleFromColorScheme(inVariants(c.value, depth)), c.expected)
                << c.name << " in " << depth << " variants";
        }
    }
}

} // namespace
