// The menus of a block as a graph: menu N holds the records whose parentMenu is N, and a
// record whose subMenu is M leads to menu M. Finds what the viewer cannot reach or never ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MenuLink {
    uint16_t parentMenu;
    uint16_t subMenu;
};

struct MenuStructure {
    bool rootEmpty = false;
    // Records (indices) in menus that no topic reachable from the root menu opens.
    std::vector<std::size_t> unreachable;
    // Reachable records that open a menu with no topics.
    std::vector<std::size_t> opensEmptyMenu;
    // Reachable records that open a menu already open above them: the menus nest for ever.
    std::vector<std::size_t> closesCycle;
};

MenuStructure analyseMenus(const std::vector<MenuLink>& records);
