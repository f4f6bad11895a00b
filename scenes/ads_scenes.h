// The advertising development scenes: "TestZKAds", "TestAds", "TestAds2" and "TestLog".
#pragma once

void RegisterAdsScenes();
