/*
 * Groups the records by the menu they sit in and walks the menus depth-first from menu 0. The walk
 * marks each menu it enters, and a final pass uses those marks to list the records it never met.
 * rootEmpty only says whether menu 0 holds any record.
 */
#include "compiler/structure.h"

#include <unordered_map>

MenuStructure analyseMenus(const std::vector<MenuLink>& records) {
    std::unordered_map<uint16_t, std::vector<std::size_t>> menus;
    // Indices go in record order, so each menu's items are walked in record order.
    for (std::size_t i = 0; i < records.size(); ++i) menus[records[i].parentMenu].push_back(i);
    static const std::vector<std::size_t> kNone;
    // Lookups use find, not operator[], so asking for a menu that no record fills adds no entry;
    // such a menu reads as the shared empty list.
    auto itemsOf = [&](uint16_t menu) -> const std::vector<std::size_t>& {
        auto it = menus.find(menu);
        return it == menus.end() ? kNone : it->second;
    };

    MenuStructure result;
    result.rootEmpty = itemsOf(0).empty();

    // Depth-first walk from the root menu, with an explicit stack: a block may nest its menus
    // thousands deep. A record that opens a menu still on the stack closes a cycle.
    enum : uint8_t { Unseen, Open, Done };
    std::unordered_map<uint16_t, uint8_t> state;
    struct Frame {
        uint16_t menu;
        std::size_t next;
    };
    std::vector<Frame> stack{{0, 0}};
    state[0] = Open;
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::vector<std::size_t>& items = itemsOf(top.menu);
        if (top.next == items.size()) {
            state[top.menu] = Done;
            stack.pop_back();
            continue;
        }
        const std::size_t record = items[top.next++];
        const uint16_t sub = records[record].subMenu;
        if (sub == 0) continue;
        if (itemsOf(sub).empty()) result.opensEmptyMenu.push_back(record);
        uint8_t& s = state[sub];
        // A Done menu is not entered again, so two records that open the same menu do not make a
        // cycle. Only a menu still Open on the stack does, as when a record in menu 5 opens menu
        // 0.
        if (s == Open) {
            result.closesCycle.push_back(record);
        } else if (s == Unseen) {
            s = Open;
            stack.push_back({sub, 0});
        }
    }

    for (std::size_t i = 0; i < records.size(); ++i) {
        auto it = state.find(records[i].parentMenu);
        if (it == state.end() || it->second == Unseen) result.unreachable.push_back(i);
    }
    return result;
}
