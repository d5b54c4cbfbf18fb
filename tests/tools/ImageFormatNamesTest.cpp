#include <gtest/gtest.h>

#include <string>

#include "ImageFormatNames.h"
#include "ImageSettings.h"

using vrs::cli::ImageSettings;
using vrs::client::ImageFormatNames;

// Every name the tools print for a format is one --format reads back, so a name taken
// from `vrs info` or a FITS header can be given again.
TEST(ImageFormatNames, EveryPublicFormatReadsBackFromItsName) {
    for (const _VRSImageFormat f : {VRS_RAW8, VRS_RAW16, VRS_RGB24, VRS_MONO8}) {
        const std::string name = ImageFormatNames::formatName(f);
        EXPECT_EQ(ImageSettings::parseFormat(name), f) << name;
    }
    EXPECT_STREQ(ImageFormatNames::formatName(VRS_FORMAT_END), "?");
    EXPECT_FALSE(ImageSettings::parseFormat("?"));
}

TEST(ImageFormatNames, OnlyTheFourMosaicsHaveABayerName) {
    EXPECT_STREQ(ImageFormatNames::bayerName(VRS_BAYER_RG), "RGGB");
    EXPECT_STREQ(ImageFormatNames::bayerName(VRS_BAYER_BG), "BGGR");
    EXPECT_STREQ(ImageFormatNames::bayerName(VRS_BAYER_GR), "GRBG");
    EXPECT_STREQ(ImageFormatNames::bayerName(VRS_BAYER_GB), "GBRG");
    EXPECT_EQ(ImageFormatNames::bayerName(VRS_BAYER_MONO), nullptr);
}
