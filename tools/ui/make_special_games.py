#!/usr/bin/env python3
"""Writes the special games' shared templates and the paper-target scenes from one layout
description. Run from the repository root:

    python3 tools/ui/make_special_games.py

It rewrites resources/templates/{Tavrin,TavrinPad,SpecialResult,SpecialScore}.json and
resources/scenes/{SpecialGame1_1,SpecialGame1_2}.json.

The templates serve every special game scene: place Tavrin in the field (the bowman, his
bow, string and arms), TavrinPad and SpecialScore under the scene's UI root, and
SpecialResult last under it so that it covers the rest.
"""
import json
import os

from make_lobby import INK, ROOT, dim, label, obj, sprite, touch, write

# The bowman's parts are drawn from a 120 × 160 frame centred on the shoulder; the figure stands
# this much larger than that frame's own 1.5 × 2 units.
FIGURE = 1.4
FRAME = (1.5 * FIGURE, 2.0 * FIGURE)
HAND_X = 0.55 * FIGURE  # the bow hand, 44 px in front of the shoulder
STRING_READY = -0.25
ARM_READY_Y = 0.095


def world(name, pos=None, comps=None, children=None, rotation=None, active=True, scale=None, tag=None, layer=None):
    o = obj(name, pos, comps, children, active=active, tag=tag, ui=False)
    if rotation is not None:
        o["rotation"] = rotation
    if scale:
        o["scale"] = list(scale)
    if layer:
        o["layer"] = layer
    return o


def art(picture, order, size=None, color=None):
    c = {"type": "SpriteRenderer", "sprite": picture, "sortingOrder": order}
    if size:
        c["size"] = list(size)
    if color:
        c["color"] = color
    return c


def bow_string_tips():
    """The string tips of every shop bow, as the level game's bow places them."""
    with open(os.path.join(ROOT, "templates", "Bow.json"), encoding="utf-8") as f:
        bow = json.load(f)
    return next(c for c in bow["components"] if c["type"] == "BowControl")["m_StringTips"]


# ---- the bowman -------------------------------------------------------------------------

def tavrin_template():
    bow = world("Bow", (HAND_X, 0), [art("bows/bow_1", 7)], [
        world("TipUp", (-0.19, 1.05)),
        world("TipDn", (-0.19, -1.05)),
        world("ArrowPoint", (-0.14, 0), children=[world("EquipArrow", (1.36, 0), [art("stage/arrow", 9)],
                                                         active=False)]),
    ])
    # The drawing arm moves along its parent's y, which points back along the arrow: the pivot
    # is turned a quarter and the arm turned back, so the picture stays level with the bow.
    arm_pivot = world("ArmPivot", (HAND_X + STRING_READY + ARM_READY_Y, 0), rotation=90, children=[
        world("RightArm", (0, ARM_READY_Y), [art("characters/tavrin_draw_arm", 10, (1.26, 0.49))], rotation=-90,
              active=False)])
    rotate = world("RotateRoot", None, children=[
        world("LeftArm", None, [art("characters/bowman_arm", 5, FRAME)]),
        world("FireRoot", None, children=[bow]),
        arm_pivot,
    ], rotation=23)

    def string(name):
        return world(name, None, [{"type": "LineRenderer", "width": 0.035, "color": INK, "sortingOrder": 8}])

    return {
        "name": "Tavrin",
        "components": [{
            "type": "Tavrin",
            "templateArrow": "Arrow",
            "transRotateRoot": "RotateRoot",
            "renderBow": "RotateRoot/FireRoot/Bow",
            "m_objEquipArrow": "RotateRoot/FireRoot/Bow/ArrowPoint/EquipArrow",
            "transArrowPoint": "RotateRoot/FireRoot/Bow/ArrowPoint",
            "transHead": "Head",
            "transRightArm": "RotateRoot/ArmPivot/RightArm",
            "transFireRoot": "RotateRoot/FireRoot",
            "m_bowstring": {"renderStingUp": "StringUp", "renderStingDn": "StringDn",
                            "transPosUp": "RotateRoot/FireRoot/Bow/TipUp",
                            "transPosDn": "RotateRoot/FireRoot/Bow/TipDn"},
            "m_StringTips": bow_string_tips(),
        }],
        "children": [
            world("Body", None, [art("characters/tavrin_body", 4, FRAME)]),
            world("Head", (0, 0.25 * FIGURE), [art("characters/tavrin_head", 6, FRAME)]),
            rotate,
            string("StringUp"),
            string("StringDn"),
        ],
    }


def pad_template():
    # Behind every other widget, over the whole screen: a press anywhere else draws the bow.
    return obj("TavrinPad", None, [{"type": "UIPanel", "depth": -10}, touch((2600, 1500)), {"type": "TavrinPad"}])


# ---- the score board -----------------------------------------------------------------------

ROWS = 5
ROW_H = 38


def score_template():
    rows = []
    for k in range(ROWS):
        rows.append(obj(f"Bar_{k}", (0, 80 - ROW_H * k), [sprite("ui/counter_back", 2, (204, 34), True)], [
            obj("BG_Overlay", None, [sprite("ui/ribbon_gold", 3, (204, 34), True, "#FFFFFF80")], active=False),
            obj("Label_Order", (-56, 1), [label("1 st", 18, 4, "#FFE99A", outline=2)]),
            obj("Label_Score", (44, 1), [label("0.00", 22, 4, outline=3)], active=False),
        ]))
    total = obj("Total", (0, -114), [sprite("ui/button_secondary", 2, (214, 46), True)], [
        obj("Caption", (-56, 3), [label("TOTAL", 18, 4, outline=2)]),
        obj("Value", (44, 3), [label("", 24, 4, "#FFC93C", outline=3)]),
    ])
    return obj("SpecialScore", None, [
        {"type": "UIPanel", "depth": 5},
        {"type": "SpecialScore", "labelTotalScore": "Total/Value", "transBars": [f"Bar_{k}" for k in range(ROWS)]},
    ], [obj("Back", (0, 0), [sprite("ui/panel_dark", 1, (232, 292), True, "#FFFFFFD0")]),
        obj("Title", (0, 117), [label("SCORE", 22, 4, "#FFE99A", outline=3)])] + rows + [total])


# ---- the result and pause panel --------------------------------------------------------------

def result_template():
    def pay_button(name, pos, icon, caption, method, active=True):
        return obj(name, pos, [sprite("ui/button_primary", 6, (230, 96), True), touch(),
                               {"type": "UIButton", "onClick": [{"target": "", "method": method}]}],
                   [obj("Icon", (-70, 4), [sprite("icons/" + icon, 7, (52, 52))]),
                    obj("Label", (24, 5), [label(caption, 28, 7, outline=3)])], active=active)

    def badge(name, text):
        return obj(name, (0, 96), [sprite("ui/ribbon_gold", 5, (420, 76), True)],
                   [obj("Star_L", (-176, 2), [sprite("icons/star", 6, (56, 56))]),
                    obj("Star_R", (176, 2), [sprite("icons/star", 6, (56, 56))]),
                    obj("Label", (0, 4), [label(text, 32, 6, INK)])], active=False)

    exit_btn = obj("ExitBtn", (-190, -130), [sprite("ui/button_round_secondary", 6), touch(),
                                            {"type": "UIButton", "onClick": [{"target": "", "method": "OnClickExit"}]}],
                   [obj("Icon", (0, 4), [sprite("icons/home", 7, (52, 52))])])
    key_btn = pay_button("KeyBtn", (60, -130), "ticket", "RETRY", "OnClickRetry_Ticket")
    gold_btn = pay_button("GoldBtn", (60, -130), "gold", "300", "OnClickRetry_Gold", active=False)
    frame = obj("Frame", (0, -10), [sprite("ui/popup_frame", 2, (600, 420), True), touch(),
                                    {"type": "TweenScale", "from": [0.7, 0.7], "to": [1, 1], "duration": 0.25,
                                     "curve": "EaseOut"}], [
        obj("Ribbon", (0, 186), [sprite("ui/button_secondary", 3, (340, 76), True)],
            [obj("Title", (0, 4), [label("RESULT", 34, 4, outline=3)])]),
        obj("Hint", (0, 16), [label("Play again or go back?", 26, 3, INK)]),
        badge("TopScore", "NEW TOP SCORE!"),
        badge("BestScore", "NEW BEST!"),
        obj("RetryCaption", (60, -62), [label("ONE MORE GAME", 18, 4, INK)]),
        exit_btn, key_btn, gold_btn,
    ])
    return obj("SpecialResult", None, [
        {"type": "UIPanel", "depth": 30},
        {"type": "SpecialResult", "objKeyBtn": "Frame/KeyBtn", "objGoldBtn": "Frame/GoldBtn",
         "objTopScore": "Frame/TopScore", "objBestScore": "Frame/BestScore", "labelKeyGold": "Frame/GoldBtn/Label",
         "labelTitle": "Frame/Ribbon/Title"},
    ], [dim(), frame], active=False)


# ---- special game 1: the paper target ---------------------------------------------------------

BG_LAYER = "Background"
GROUND_Y = -3.3
BOWMAN = (-6.0, GROUND_Y + 1.26)  # the shoulder; the feet stand on the ground
MAIN_MASK = -1 & ~(1 << 5) & ~(1 << 7)  # everything but the interface and the backdrop
CLOSE_UP_PAPER = (120, 240)


def cameras():
    main = world("Main Camera", None, [{"type": "Camera", "orthographicSize": 4.5, "depth": 0,
                                         "cullingMask": MAIN_MASK}], tag="MainCamera")
    # The backdrop has a camera of its own that the bowman moves at a twentieth of the field's pace.
    back = world("BG Camera", None, [{"type": "Camera", "orthographicSize": 4.5, "depth": -1,
                                       "clearFlags": "SolidColor", "backgroundColor": "#4CBDF0",
                                       "cullingMask": 1 << 7}])
    ui = obj("UI Camera", None, [{"type": "Camera", "isUI": True, "orthographicSize": 360, "depth": 10,
                                   "cullingMask": 32}])
    return [main, back, ui, world("EventSystem", None, [{"type": "EventSystem"}])]


def backdrop():
    return [
        world("Sky", None, [art("stage/sky_background", -10, (18, 10.2))], layer=BG_LAYER),
        world("Cloud_1", (-3.0, 3.0), [art("stage/cloud_1", -8), {"type": "Cloud"}], layer=BG_LAYER),
        world("Cloud_2", (4.5, 2.2), [art("stage/cloud_2", -8), {"type": "Cloud"}], layer=BG_LAYER,
              scale=(0.8, 0.8)),
        world("Hills", (0, -3.7), [art("stage/hills", -6, (19, 3.2))], layer=BG_LAYER),
    ]


def field(target_x, paper_h):
    """The ground from behind the bowman to past the target, trees, and the paper on its stand."""
    objs = [{"template": "Ground", "name": f"Ground_{k}", "position": [19 * k, GROUND_Y]} for k in range(2)]
    for k, (x, s) in enumerate([(-9.4, 1.0), (3.8, 0.8), (21.5, 1.1)]):
        objs.append(world(f"Tree_{k + 1}", (x, GROUND_Y + 1.3 * s), [art("stage/tree", -3)], scale=(s, s)))
    for k, x in enumerate([7.0, 11.0]):
        objs.append(world(f"Tuft_{k + 1}", (x, GROUND_Y + 0.12), [art("stage/grass_tuft", -2)]))
    leg_h = 1.7
    paper_y = leg_h + paper_h / 2 - 0.1
    objs.append(world("Target", (target_x, GROUND_Y), children=[
        world("Stand", (0, leg_h / 2), [art("stage/wooden_post", 1, (0.3, leg_h)),
                                        {"type": "BoxCollider2D", "size": [0.3, leg_h]}], tag="Wood"),
        world("Paper", (0, paper_y), [art("stage/paper_target", 2, (paper_h / 2, paper_h))]),
        # The arrow scores against this box: its height is the paper's.
        world("TargetCollider", (0, paper_y), [{"type": "BoxCollider2D", "size": [0.16, paper_h]}]),
    ]))
    return objs


def hud(stage):
    """The interface of one paper-target scene; paths are from the scene's root."""
    top = obj("Top", (0, 312), [], [
        obj("StageBack", (40, 0), [sprite("ui/button_secondary", 2, (300, 64), True)],
            [obj("Name", (0, 4), [label("Robin Hood", 28, 3, outline=3)])]),
        obj("TopScore", (-250, 0), [sprite("ui/counter_back", 2, (230, 56), True)],
            [obj("Caption", (-70, 2), [label("TOP", 20, 3, "#FFE99A", outline=2)]),
             obj("Value", (30, 2), [label("0.00", 28, 3, outline=3)])]),
        obj("BestScore", (330, 0), [sprite("ui/counter_back", 2, (230, 56), True)],
            [obj("Caption", (-70, 2), [label("BEST", 20, 3, "#FFE99A", outline=2)]),
             obj("Value", (30, 2), [label("0.00", 28, 3, outline=3)])]),
    ])
    judge = obj("TargetBar", (-190, 252), [sprite("ui/progress_back", 2, (220, 28), True)], [
        obj("Caption", (-150, 2), [label("TARGET", 18, 3, outline=2)]),
        obj("Judge", (0, 0), [sprite("icons/target", 4, (34, 34))]),
    ], active=stage["IsTargetMove"])
    close_up = obj("CloseUp", (530, 90), [sprite("ui/panel", 2, (200, 300), True)], [
        obj("Paper", (0, -4), [sprite("stage/paper_target", 3, CLOSE_UP_PAPER)],
            [obj("Mark", (0, 0), [sprite("stage/arrow_head", 5, (44, 20))])]),
        obj("Fail", (0, -4), [label("MISS", 40, 6, "#F0463C", outline=4)], active=False),
    ], active=False)
    signs = [
        obj("Nice", (0, 150), [label("NICE!", 64, 8, "#3DA5F4", outline=5)], active=False),
        obj("Perfect", (0, 150), [label("PERFECT!", 72, 8, "#FFC93C", outline=5)], active=False),
        obj("StartCount", (0, 80), [sprite("ui/ribbon_gold", 6, (360, 96), True)],
            [obj("Label", (0, 6), [label("READY!", 54, 7, INK)])], active=False),
    ]
    angle = obj("Angle", (-380, 10), [label("23.00", 24, 3, outline=3)],
                [obj("Back", (0, -2), [sprite("ui/counter_back", 2, (150, 44), True)]),
                 obj("Caption", (0, 34), [label("ANGLE", 16, 3, "#FFFFFF", outline=2)])], active=False)
    wind = obj("Wind", (150, 222), [{"type": "LevelWindFx", "windZone": "Wind", "strongForce": 0.8}], [
        obj("Pole", (0, -30), [{"type": "UISprite", "sprite": "stage/wind_pole", "depth": 1, "pivot": [0.5, 0.9]}]),
        obj("Sock", (0, 0), [{"type": "UISprite", "sprite": "stage/wind_sock", "depth": 2, "pivot": [0.02, 0.5]}]),
    ] + [obj(f"Streak_{k + 1}", (20, 22 - 14 * k), [{"type": "UISprite", "sprite": "stage/wind_streak", "depth": 2,
                                                      "color": "#FFFFFFC0"}]) for k in range(3)]) \
        if stage.get("wind") else None
    mull_btn = obj("MulliganBtn", (-60, -306), [sprite("ui/button_secondary", 6, (250, 76), True), touch(),
                                                 {"type": "UIButton", "onClick": [{"target": "SpecialGame1",
                                                                                   "method": "OnClickMulligan"}]}],
                   [obj("Label", (0, 4), [label("MULLIGAN", 26, 7, outline=3)])], active=False)
    popup_frame = obj("Frame", (0, 0), [sprite("ui/popup_frame", 2, (560, 330), True), touch()], [
        obj("Title", (0, 134), [label("MULLIGAN", 32, 4, outline=3)]),
        obj("Text", (0, 50), [label("Take the last shot back\nand shoot it again?", 26, 4, INK)]),
        obj("OkBtn", (-110, -90), [sprite("ui/button_primary", 6, (200, 84), True), touch(),
                                   {"type": "UIButton", "onClick": [{"target": "SpecialGame1",
                                                                     "method": "OnClickMulliganOk"}]}],
            [obj("Icon", (-50, 4), [sprite("icons/gold", 7, (44, 44))]),
             obj("Price", (20, 5), [label("900", 28, 7, outline=3)])]),
        obj("CancelBtn", (120, -90), [sprite("ui/button_secondary", 6, (180, 84), True), touch(),
                                      {"type": "UIButton", "onClick": [{"target": "SpecialGame1",
                                                                        "method": "OnPressMulliganCancel"}]}],
            [obj("Label", (0, 5), [label("NO", 28, 7, outline=3)])]),
    ])
    popup = obj("MulliganPopup", None, [{"type": "UIPanel", "depth": 25}], [dim(), popup_frame], active=False)
    coin = obj("Gold", (520, -318), [sprite("ui/counter_back", 3, (190, 52), True),
                                       {"type": "Coin", "labelMyGold": "UI/Gold/Count", "transIcon": "UI/Gold/Icon"}],
               [obj("Icon", (-70, 0), [sprite("icons/gold", 4, (44, 44))]),
                obj("Count", (12, 2), [label("0", 26, 4, outline=3)])])
    kids = [{"template": "TavrinPad", "name": "TavrinPad"}, top, judge, close_up, angle, coin, mull_btn] + signs
    if wind:
        kids.append(wind)
    kids += [{"template": "SpecialScore", "name": "SpecialScore", "position": [-516, 208]}, popup,
             {"template": "SpecialResult", "name": "SpecialResult"}]
    return obj("UI", None, [{"type": "UIRoot"}], kids)


def controller():
    return world("SpecialGame1", None, [{
        "type": "SpecialGame1", "objStartCount": "UI/StartCount", "labelStageName": "UI/Top/StageBack/Name",
        "labelTopScore": "UI/Top/TopScore/Value", "labelBestScore": "UI/Top/BestScore/Value",
        "m_Mulligan": {"objMulliganBtn": "UI/MulliganBtn", "objPopup": "UI/MulliganPopup",
                       "labelGold": "UI/MulliganPopup/Frame/OkBtn/Price"},
        "m_Player": "Tavrin", "m_Result": "UI/SpecialResult", "m_Score": "UI/SpecialScore", "labelAngle": "UI/Angle",
        "m_TargetUi": {"objRoot": "UI/CloseUp", "transArrow": "UI/CloseUp/Paper/Mark",
                       "sprUiPaper": "UI/CloseUp/Paper", "objFail": "UI/CloseUp/Fail"},
        "m_Target": {"transRoot": "Target", "colStagePaper": "Target/TargetCollider",
                     "transJudge": "UI/TargetBar/Judge", "objNice": "UI/Nice", "objPerfect": "UI/Perfect"}}])


def game1_scene(stage):
    record = {k: v for k, v in stage.items() if k in (
        "nStageNo", "ArrowCount", "IsBowDown", "nBowAngle", "IsTargetMove", "IsCameraMove", "IsShowBowAngle",
        "IsGauge")}
    record.update({"type": "SpecialStage", "transMainCamera": "Main Camera", "transBgCamera": "BG Camera"})
    objects = cameras() + backdrop() + field(stage["targetX"], stage["paper"])
    if stage.get("wind"):
        record["windZone"] = "Wind"
        objects.append(world("Wind", None, [{"type": "WindZone"}]))
    objects.append(world("StageData", None, [record]))
    objects.append({"template": "Tavrin", "name": "Tavrin", "position": list(BOWMAN)})
    objects.append(controller())
    objects.append(hud(stage))
    return {"objects": objects}


# Game 11 is the calm one: a large paper, the bow angle shown, the bow back at the last angle.
# Game 12 has wind, a smaller paper that moves up to a unit closer each game, no angle shown and
# a bow lowered after each shot.
GAME1_STAGES = {
    "SpecialGame1_1": {"nStageNo": 11, "ArrowCount": 5, "IsBowDown": False, "nBowAngle": 20, "IsTargetMove": False,
                       "IsCameraMove": True, "IsShowBowAngle": True, "IsGauge": False, "targetX": 14.5,
                       "paper": 2.0},
    "SpecialGame1_2": {"nStageNo": 12, "ArrowCount": 5, "IsBowDown": True, "nBowAngle": 15, "IsTargetMove": True,
                       "IsCameraMove": True, "IsShowBowAngle": False, "IsGauge": False, "targetX": 15.5,
                       "paper": 1.4, "wind": True},
}


def templates():
    write("templates/Tavrin.json", tavrin_template())
    write("templates/TavrinPad.json", pad_template())
    write("templates/SpecialScore.json", score_template())
    write("templates/SpecialResult.json", result_template())
    for name, stage in GAME1_STAGES.items():
        write(f"scenes/{name}.json", game1_scene(stage))


if __name__ == "__main__":
    templates()
