// The launcher scene "Launcher", the program's first: the maker's splash window, shown for
// three seconds and faded over one, then the menu; and the store links that live from here
// on for the whole run.
#pragma once

class Node;

inline constexpr const char* kLauncherSceneName = "Launcher";

// The store links with this game's addresses (persistent: a later copy removes itself).
Node* BuildStoreLinks();
void BuildLauncherScene();
void RegisterLauncherScene();
