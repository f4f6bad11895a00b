// Scene data of the advertising objects: the ads facade and the ad pacing with the settings
// the game runs with, created once with the first scene of a run.
#pragma once

class Node;

namespace Zorvek {
class Ads;
class MyAds;
}  // namespace Zorvek

// Creates the persistent "Ads" object (facade and pacing) unless it exists already.
Zorvek::Ads* BuildAdsObjects();
// Moves the UI under `root` that sits at the top or bottom edge out of the banner's strip.
void LeaveBannerRoom(Node* root);
