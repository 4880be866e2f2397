// The JSON loader's objects: members in file order, a repeated key taking the
// later value in its first place, in small objects and in ones of many keys.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/value.h"

namespace {

TEST(ValueTest, ARepeatedKeyKeepsItsFirstPlaceAndTakesTheLaterValue) {
    for (int members : {3, 15, 16, 17, 5000}) {
        SCOPED_TRACE(members);
        std::string text = "{";
        for (int i = 0; i < members; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        // The first and the last key again, and one in the middle twice.
        text += "\"k0\":-1,\"k" + std::to_string(members - 1) + "\":-2,\"k" + std::to_string(members / 2) + "\":-3,\"k" +
                std::to_string(members / 2) + "\":-4}";
        engine::ContentError error;
        auto value = engine::ParseJson(text, "t.json", error);
        ASSERT_TRUE(value) << error.ToString();
        const auto& object = value->AsObject();
        ASSERT_EQ(object.size(), static_cast<size_t>(members));
        for (int i = 0; i < members; ++i) EXPECT_EQ(object[i].first, "k" + std::to_string(i));
        EXPECT_EQ(object[0].second.AsNumber(), -1);
        EXPECT_EQ(object[members / 2].second.AsNumber(), -4);
        if (members - 1 != members / 2) {
            EXPECT_EQ(object[members - 1].second.AsNumber(), -2);
        }
        if (members / 2 != 1) {
            EXPECT_EQ(object[1].second.AsNumber(), 1);
        }
    }
}

}  // namespace
