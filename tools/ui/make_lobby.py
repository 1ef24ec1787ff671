#!/usr/bin/env python3
"""Writes the lobby's scene and the templates of its panels from one layout description.

The stage panel alone holds 108 slots; writing them by hand would invite slips. Run from the
repository root after changing a layout here:

    python3 tools/ui/make_lobby.py

It rewrites resources/scenes/Lobby.json and resources/templates/{LevelSlot,BonusSlot,
InvenPanel,AdminPanel,AdminButton,ReviewPanel}.json.
"""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
INK = "#2B2340"
BOLD = "NanumSquareRound ExtraBold"
PLAIN = "NanumSquareRound Bold"
BOW_COUNT = 12
LEVELS, BONUSES, PAGES, PAGE_WIDTH = 90, 18, 6, 1200


def obj(name, pos=None, comps=None, children=None, active=True, tag=None, ui=True):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if ui:
        o["layer"] = "UI"
    if not active:
        o["active"] = False
    if pos is not None:
        o["position"] = list(pos)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def sprite(art, depth, size=None, sliced=False, color=None, filled=None):
    c = {"type": "UISprite", "sprite": art, "depth": depth}
    if sliced:
        c["drawMode"] = "Sliced"
    if filled is not None:
        c["drawMode"] = "Filled"
        c["fillAmount"] = filled
    if size:
        c["size"] = list(size)
    if color:
        c["color"] = color
    return c


def label(text, size, depth, color="#FFFFFF", bold=True, outline=None, align=None):
    c = {"type": "UILabel", "text": text, "fontSize": size, "depth": depth, "color": color,
         "font": BOLD if bold else PLAIN}
    if outline:
        c["outline"] = outline
        c["outlineColor"] = INK
    if align:
        c["alignment"] = align
    return c


def touch(size=None):
    return {"type": "UITouchArea", "size": list(size)} if size else {"type": "UITouchArea"}


def button(target, method):
    return {"type": "UIButton", "onClick": [{"target": target, "method": method}]}


def dim():
    return obj("Dim", comps=[sprite("ui/panel_dark", 0, (1400, 820), True, "#FFFFFFA0"), touch()])


def round_button(name, pos, icon, target, method, depth=6, style="secondary", caption=None):
    kids = [obj("Icon", (0, 4), [sprite("icons/" + icon, depth + 1, (52, 52))])]
    if caption:
        kids.append(obj("Caption", (0, -64), [label(caption, 20, depth + 1, outline=3)]))
    return obj(name, pos, [sprite("ui/button_round_" + style, depth), touch(), button(target, method)], kids)


def text_button(name, pos, size, text, target, method, depth=6, style="primary", font=30):
    return obj(name, pos, [sprite("ui/button_" + style, depth, size, True), touch(), button(target, method)],
               [obj("Label", (0, 5), [label(text, font, depth + 1, outline=3)])])


def counter(name, pos, icon, width=200):
    return obj(name, pos, [sprite("ui/counter_back", 3, (width, 56), True)],
               [obj("Icon", (-width / 2 + 26, 0), [sprite("icons/" + icon, 4, (48, 48))]),
                obj("Count", (12, 2), [label("0", 28, 4, outline=3)])])


def coin(name, pos):
    c = counter(name, pos, "gold")
    path = "{0}"
    c["components"].append({"type": "Coin", "labelMyGold": path + "/Count", "transIcon": path + "/Icon"})
    return c


def write(rel, data):
    with open(os.path.join(ROOT, rel), "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")


def fix_coin(tree, prefix):
    """Coin paths are written as {0}/...; fills in the object's own path."""
    def walk(o, path):
        p = (path + "/" if path else "") + o.get("name", "")
        for c in o.get("components", []):
            if c.get("type") == "Coin":
                for k in ("labelMyGold", "transIcon"):
                    c[k] = c[k].replace("{0}", p)
        for ch in o.get("children", []):
            walk(ch, p)
    walk(tree, prefix)


# ---- stage slots -------------------------------------------------------------------------

def stars_row(k):
    kids = []
    for i in range(3):
        art = "ui/star_small" if i < k else "ui/star_small_empty"
        kids.append(obj("Star%d" % (i + 1), (-30 + 30 * i, 6 if i == 1 else 0), [sprite(art, 8, (34, 34))]))
    return obj("Stars_%d" % k, (0, -60), children=kids, active=False)


def slot_template(bonus):
    root = {"name": "Slot", "layer": "UI", "components": [{
        "type": "StageSlot", "labelLevel": "Label", "objOpen": "Open",
        **({"objBonusComplete": "Done"} if bonus else {"objStar": ["Stars_1", "Stars_2", "Stars_3"]})}]}
    kids = [
        obj("Locked", comps=[sprite("ui/stage_slot_closed", 2, (130, 130))],
            children=[obj("Lock", (40, 38) if bonus else (40, -40), [sprite("icons/lock", 3, (40, 40))])]),
        # The press target carries the open look, so it lies in front of the strip's drag area.
        obj("Open", children=[obj("Btn", comps=[
            sprite("ui/stage_slot_bonus" if bonus else "ui/stage_slot_open", 4, (130, 130)), touch(),
            {"type": "UIButton"}], tag="UI_DragBtn")]),
        obj("Label", (0, 10 if bonus else 8), [label("1", 34 if bonus else 44, 6, outline=3)]),
    ]
    if bonus:
        kids.append(obj("Caption", (0, -58), [label("BONUS", 18, 7, "#FFE99A", outline=3)]))
        kids.append(obj("Done", (-42, 38), [sprite("icons/check", 8, (44, 44))], active=False))
    else:
        kids += [stars_row(k) for k in (1, 2, 3)]
    root["children"] = kids
    return root


def slot_instance(kind, number, pos):
    return {"template": kind, "name": "%s_%d" % ("Bonus" if kind == "BonusSlot" else "Level", number),
            "position": list(pos),
            "set": {"Open/Btn": {"UIButton": {"onClick": [{"target": "UI/StagePanel", "method": "OnClickGotoGame"}]}}}}


def stage_panel():
    xs = [-440 + 165 * c for c in range(5)]
    ys = [160, 0, -160]
    slots = []
    for n in range(1, LEVELS + 1):
        page, idx = divmod(n - 1, 15)
        slots.append(slot_instance("LevelSlot", n, (page * PAGE_WIDTH + xs[idx % 5], ys[idx // 5])))
    for b in range(1, BONUSES + 1):
        page, row = divmod(b - 1, 3)
        slots.append(slot_instance("BonusSlot", b, (page * PAGE_WIDTH + 420, ys[row])))
    clip = obj("Clip", (0, -10), [
        {"type": "UIPanel", "depth": 21, "clipping": True, "clipRect": [-520, -250, 1040, 500]},
        touch((1040, 500)),
        {"type": "UIScrollView", "content": "UI/StagePanel/Clip/Strip", "movement": "Horizontal",
         "boundsMin": [-(PAGES - 1) * PAGE_WIDTH, 0], "boundsMax": [0, 0]}],
        [obj("Strip", (0, 0), children=slots)])
    frame = obj("Frame", (0, -10), [sprite("ui/panel", 2, (1180, 680), True), touch()], [
        obj("Title", (0, 296), [label("SELECT STAGE", 40, 4, INK)]),
        obj("ScoreBack", (0, -300), [sprite("ui/counter_back", 3, (420, 52), True)], [
            obj("Caption", (-100, 2), [label("TOTAL SCORE", 22, 4, "#FFE99A")]),
            obj("Value", (95, 2), [label("0", 28, 4, outline=3)])]),
    ])
    return obj("StagePanel", comps=[
        {"type": "UIPanel", "depth": 20},
        {"type": "StageSelect", "transCliping": "UI/StagePanel/Clip/Strip", "scrollStage": "UI/StagePanel/Clip",
         "labelTotalScore": "UI/StagePanel/Frame/ScoreBack/Value", "objPrev": "UI/StagePanel/PrevBtn",
         "objNext": "UI/StagePanel/NextBtn"}], active=False, children=[
        dim(), frame, clip,
        round_button("PrevBtn", (-560, -10), "arrow_left", "UI/StagePanel", "OnClickPrevPage", 30, "primary"),
        round_button("NextBtn", (560, -10), "arrow_right", "UI/StagePanel", "OnClickNextPage", 30, "primary"),
        round_button("CloseBtn", (560, 300), "close", "UI/StagePanel", "OnClickClose", 30),
    ])


# ---- the lobby ---------------------------------------------------------------------------

def toggle(name, pos, on_icon, off_icon, method, caption):
    base = "UI/Top/" + name
    return obj(name, pos, [sprite("ui/button_round_secondary", 6), touch(),
                           {"type": "UIToggle", "objOn": base + "/Muted", "objOff": base + "/Playing",
                            "onChange": [{"target": "LobbyManager", "method": method}]}],
               [obj("Playing", (0, 4), [sprite("icons/" + on_icon, 7, (52, 52))]),
                obj("Muted", (0, 4), [sprite("icons/" + off_icon, 7, (52, 52))], active=False),
                obj("Caption", (0, -62), [label(caption, 18, 7, outline=3)])])


def ticket(pos):
    return obj("Ticket", pos, [sprite("ui/counter_back", 3, (230, 56), True),
                               {"type": "Ticket", "labeRemainTime": "UI/Top/Ticket/Remain",
                                "labeKeyCount": "UI/Top/Ticket/Count"}],
               [obj("Icon", (-89, 0), [sprite("icons/ticket", 4, (48, 48))]),
                obj("Count", (-30, 2), [label("x0", 26, 4, outline=3)]),
                obj("Remain", (50, 2), [label("max", 22, 4, "#FFE99A")])])


def menu_button(name, pos, icon, method, caption, style="secondary", active=True):
    return obj(name, pos, [sprite("ui/button_" + style, 6, (170, 120), True), touch(),
                           button("LobbyManager", method)],
               [obj("Icon", (0, 16), [sprite("icons/" + icon, 7, (60, 60))]),
                obj("Caption", (0, -36), [label(caption, 22, 7, outline=3)])], active=active)


def lobby():
    top = obj("Top", children=[coin("Coin", (-505, 318)), ticket((-270, 318)),
                               toggle("Music", (470, 300), "music_on", "music_off", "OnClickToggleBGM", "MUSIC"),
                               toggle("Sound", (575, 300), "sound_on", "sound_off", "OnClickToggleSound", "SOUND")])
    fix_coin(top, "UI")
    bow = obj("BowCard", (-410, -70), [sprite("ui/panel", 2, (250, 400), True), touch(),
                                       button("LobbyManager", "OnClickInvenPanel")], [
        obj("Caption", (0, 168), [label("YOUR BOW", 24, 4, INK)]),
        obj("Bow", (0, 0), [sprite("bows/bow_1", 4, (90, 270))]),
        obj("Shop", (0, -178), [sprite("ui/button_secondary", 5, (180, 60), True)],
            [obj("Label", (0, 4), [label("CHANGE", 24, 6, outline=3)])]),
    ])
    # Low enough to leave the top strip between the ticket and the switches to the promotion
    # picture (or the update button) of the persistent managers.
    title = obj("Title", (80, 168), [label("TAVRIN", 110, 4, outline=7)], [
        obj("Subtitle", (0, -74), [label("Free the captives with your bow", 28, 4, INK, bold=False)])])
    play = obj("PlayBtn", (80, -10), [sprite("ui/button_primary", 6, (380, 130), True), touch(),
                                      button("LobbyManager", "OnClickPlayChallenge")],
               [obj("Icon", (-110, 6), [sprite("icons/play", 7, (64, 64))]),
                obj("Label", (30, 8), [label("PLAY", 60, 7, outline=4)])])
    menu = obj("Menu", children=[
        play,
        menu_button("BowsBtn", (-15, -185), "shop", "OnClickInvenPanel", "BOWS"),
        menu_button("RankBtn", (175, -185), "leaderboard", "OnClickRank", "RANKING"),
        # Beside PLAY, so that the row below stays centred while the special games are closed.
        menu_button("SpecialBtn", (375, -10), "target", "OnClickGotoSpecial", "SPECIAL", "primary"),
    ])
    # The rank panel's rows and looks are its own template; the lobby only places it, closed.
    rank = {"template": "RankPanel", "name": "RankPanel", "active": False}
    ui = obj("UI", comps=[{"type": "UIRoot"}], children=[top, bow, title, menu, stage_panel(), rank])
    world = [
        {"name": "Main Camera", "tag": "MainCamera", "components": [{
            "type": "Camera", "orthographicSize": 4.5, "depth": 0, "clearFlags": "SolidColor",
            "backgroundColor": "#4CBDF0", "cullingMask": -33}]},
        {"name": "UI Camera", "layer": "UI", "components": [{
            "type": "Camera", "isUI": True, "orthographicSize": 360, "depth": 10, "cullingMask": 32}]},
        {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
        {"name": "Sky", "components": [{"type": "SpriteRenderer", "sprite": "stage/sky_background", "sortingOrder": -10}]},
        {"name": "Cloud_1", "position": [-4.6, 3.0], "components": [{"type": "SpriteRenderer", "sprite": "stage/cloud_1", "sortingOrder": -8}]},
        {"name": "Cloud_2", "position": [4.8, 2.2], "components": [{"type": "SpriteRenderer", "sprite": "stage/cloud_2", "sortingOrder": -8}]},
        {"name": "Hills", "position": [0, -3.4], "components": [{"type": "SpriteRenderer", "sprite": "stage/hills", "sortingOrder": -5}]},
        {"template": "Ground", "name": "Ground", "position": [0, -3.3]},
        {"name": "Tree_1", "position": [6.6, -3.1], "components": [{"type": "SpriteRenderer", "sprite": "stage/tree", "sortingOrder": -4}]},
        {"name": "Tree_2", "position": [-7.2, -3.1], "scale": [-0.8, 0.8], "components": [{"type": "SpriteRenderer", "sprite": "stage/tree", "sortingOrder": -4}]},
        {"name": "LobbyManager", "components": [{
            "type": "LobbyManager", "m_StagePanel": "UI/StagePanel", "objBattlePanel": None, "m_RankPanel": "UI/RankPanel",
            "m_Coin": "UI/Top/Coin", "tgBgm": "UI/Top/Music", "tgSound": "UI/Top/Sound",
            "renderEquipBow": "UI/BowCard/Bow", "objSpecialBtn": "UI/Menu/SpecialBtn"}]},
    ]
    return {"objects": world + [ui]}


# ---- bow inventory -----------------------------------------------------------------------

def bow_slot(n):
    p = "Frame/Grid/Bow_%d/" % n
    return obj("Bow_%d" % n, comps=[{
        "type": "InvenBowSlot", "labelName": p + "Name", "labelForce": p + "Force", "labelCoolTime": p + "Reload",
        "labelPrice": p + "Price/BuyBtn/Value", "objPrice": p + "Price", "renderBow": p + "Bow",
        "objOwner": p + "Owned", "objEquip": p + "Equip"}], children=[
        obj("Card", comps=[sprite("ui/panel_dark", 2, (178, 290), True)]),
        obj("Equip", comps=[sprite("ui/slot_equipped_frame", 9, (192, 304), True)], active=False, children=[
            obj("Tab", (0, 150), [sprite("ui/ribbon_gold", 10, (150, 38), True)],
                [obj("Label", (0, 1), [label("EQUIPPED", 18, 11, INK)])])]),
        obj("Name", (0, 112), [label("Bow", 19, 4)]),
        obj("Bow", (0, 30), [sprite("bows/bow_%d" % n, 4, (40, 120)), touch((150, 140)),
                             button("", "OnClickBow")], tag="UI_DragBtn"),
        obj("Owned", (62, 72), [sprite("icons/check", 6, (40, 40))], active=False),
        obj("Force", (0, -54), [label("Force : 0", 17, 4, "#FFE99A", bold=False)]),
        obj("Reload", (0, -78), [label("Reload : 0", 17, 4, "#FFE99A", bold=False)]),
        obj("Price", (0, -116), children=[
            obj("BuyBtn", comps=[sprite("ui/button_primary", 5, (150, 52), True), touch(), button("", "OnClickBow")],
                tag="UI_DragBtn2", children=[
                    obj("Icon", (-48, 2), [sprite("icons/gold", 6, (32, 32))]),
                    obj("Value", (12, 3), [label("0", 22, 6, outline=3)])])]),
    ])


def inven_panel():
    grid = obj("Grid", (-475, 128), [{"type": "UIGrid", "cellWidth": 190, "cellHeight": 300, "maxPerLine": 6}],
               [bow_slot(n) for n in range(1, BOW_COUNT + 1)])
    frame = obj("Frame", (0, -10), [sprite("ui/panel", 2, (1220, 680), True), touch()], [
        obj("Title", (0, 300), [label("BOW SHOP", 40, 4, INK)]),
        coin("Coin", (-470, 300)),
        grid,
        round_button("CloseBtn", (570, 300), "close", "", "OnClickClose", 12),
    ])
    fix_coin(frame, "")
    root = obj("InvenPanel", comps=[{"type": "UIRoot"}, {"type": "UIPanel", "depth": 30},
                                    {"type": "InvenPanel", "objLeftBtn": None, "objRightBtn": None,
                                     "transGrid": "Frame/Grid"}], active=False, children=[dim(), frame])
    return root


# ---- admin -------------------------------------------------------------------------------

def admin_panel():
    rows = [("LevelBtn", "Reset Progress", "OnClickLevelInit"), ("FullBtn", "Open All Stages", "OnClickLevelFull"),
            ("BonusBtn", "Clear Bonus Stages", "OnClickBonusInit"), ("BowsBtn", "Clear Bows", "OnClickInvenInit"),
            ("AdminBtn", "Admin On", "OnClickAdminOff"), ("TrajectoryBtn", "Trajectory ON", "OnClickTrajectoryOn")]
    buttons = [text_button(n, (-165 + 330 * (i % 2), 130 - 90 * (i // 2)), (310, 76), t, "", m, 6,
                           "secondary", 24) for i, (n, t, m) in enumerate(rows)]
    coupon = obj("Coupon", (0, -170), children=[
        obj("Caption", (-255, 0), [label("Coupon", 24, 4, INK)]),
        obj("Field", (-20, 0), [sprite("ui/input_field", 4, (300, 64), True), touch(),
                                {"type": "UIInput", "label": "Frame/Coupon/Field/Text", "characterLimit": 32,
                                 "onSubmit": [{"target": "", "method": "OnSubmitCoupon"}]}],
            [obj("Text", (0, 2), [label("", 24, 5, INK, bold=False)])]),
        text_button("SubmitBtn", (240, 0), (160, 64), "USE", "", "OnSubmitCoupon", 6, "primary", 26),
    ])
    frame = obj("Frame", (0, 0), [sprite("ui/panel", 2, (800, 580), True), touch()], [
        obj("Title", (0, 240), [label("ADMIN", 40, 4, INK)]),
        round_button("CloseBtn", (355, 245), "close", "", "OnClickClose", 12),
        *buttons, coupon])
    return obj("AdminPanel", comps=[{"type": "UIRoot"}, {"type": "UIPanel", "depth": 50},
                                    {"type": "AdminPanel", "inputCoupon": "Frame/Coupon/Field",
                                     "labelAdmin": "Frame/AdminBtn/Label",
                                     "labelTrajectory": "Frame/TrajectoryBtn/Label"}],
               active=False, children=[dim(), frame])


def admin_button():
    return obj("AdminButton", comps=[{"type": "UIRoot"}, {"type": "UIPanel", "depth": 15}], active=False, children=[
        obj("Btn", (575, 185), [sprite("ui/button_round_primary", 6), touch(), {"type": "UIButton"}],
            [obj("Icon", (0, 4), [sprite("icons/settings", 7, (52, 52))]),
             obj("Caption", (0, -58), [label("ADMIN", 18, 7, outline=3)])])])


# ---- review prompt -----------------------------------------------------------------------

def review_panel():
    # Clear pictures give the touch areas a depth in front of the star row.
    stars = [obj("Star_%d" % k, (-160 + 80 * (k - 1), 0), [sprite("ui/star_empty", 7, (80, 80), color="#FFFFFF00"),
                                                            touch(), button("", "OnClickStar")])
             for k in range(1, 6)]
    rating = obj("Rating", children=[
        obj("Text", (0, 80), [label("Tap the stars to rate the game.\nYour rating helps us make it better.",
                                    24, 4, INK, bold=False)]),
        obj("Stars", (0, -20), [sprite("ui/review_stars_empty", 5, (400, 80))],
            [obj("Fill", comps=[sprite("ui/review_stars_full", 6, (400, 80), filled=0)]), *stars]),
        text_button("LaterBtn", (-125, -140), (210, 80), "LATER", "", "OnClickOk", 6, "secondary"),
        text_button("RateBtn", (125, -140), (210, 80), "RATE", "", "OnClickRate"),
    ])
    thanks = obj("NoGood", active=False, children=[
        obj("Text", (0, 40), [label("Thank you for your rating!\nWe will keep making the game better.",
                                    24, 4, INK, bold=False)]),
        text_button("OkBtn", (0, -140), (220, 80), "OK", "", "OnClickOk"),
    ])
    frame = obj("Frame", (0, 0), [sprite("ui/popup_frame", 2, (660, 460), True), touch(),
                                  {"type": "TweenScale", "from": [0.85, 0.85], "to": [1, 1], "duration": 0.25,
                                   "curve": "EaseOut"}], [
        obj("Title", (0, 190), [label("Enjoying Tavrin?", 32, 4, outline=3)]), rating, thanks])
    return obj("ReviewPanel", comps=[
        {"type": "UIRoot", "ownInput": True}, {"type": "UIPanel", "depth": 40},
        {"type": "Review", "labelTitle": "Frame/Title", "labelText": "Frame/Rating/Text",
         "sprFill": "Frame/Rating/Stars/Fill", "labelRateBtn": "Frame/Rating/RateBtn/Label",
         "objRating": "Frame/Rating", "objNoGood": "Frame/NoGood", "labelNoGoodText": "Frame/NoGood/Text"}],
        children=[dim(), frame])


if __name__ == "__main__":
    write("scenes/Lobby.json", lobby())
    write("templates/LevelSlot.json", slot_template(False))
    write("templates/BonusSlot.json", slot_template(True))
    write("templates/InvenPanel.json", inven_panel())
    write("templates/AdminPanel.json", admin_panel())
    write("templates/AdminButton.json", admin_button())
    write("templates/ReviewPanel.json", review_panel())
