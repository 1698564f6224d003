#include "reportcards/cardselection.h"

#include <gtest/gtest.h>

using tz::reportcards::CardPreset;

// The per-subject windows always hand the cards their course, group and evaluation; the primary
// tutor windows only after the centre's own sign-in, so that the service sign-in chooses freely.
TEST(CardSelection, WhoChoosesTheCardsGroup) {
    const struct {
        CardPreset preset;
        SignInKind signIn;
        bool presets;
    } cases[] = {
        {CardPreset::Always, SignInKind::Centre, true},
        {CardPreset::Always, SignInKind::Service, true},
        {CardPreset::AfterCentreSignIn, SignInKind::Centre, true},
        {CardPreset::AfterCentreSignIn, SignInKind::Service, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tz::reportcards::presetsSelection(c.preset, c.signIn), c.presets)
            << int(c.preset) << " " << int(c.signIn);
}
