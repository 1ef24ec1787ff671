#!/usr/bin/env python3
"""Writes the balloon game's and the distance shot's scenes, and the balloons the catapults
throw, from one layout description. Run from the repository root:

    python3 tools/ui/make_special_games23.py

It rewrites resources/scenes/{SpecialGame2_1,SpecialGame3_1}.json and
resources/templates/{SpecialBalloon_0,SpecialBalloon_1,SpecialBalloon_2}.json. The bowman, his
pad, the score board and the result panel are the shared templates of make_special_games.py.
"""
import copy
import json
import os

from make_lobby import INK, ROOT, label, obj, sprite, touch, write

GROUND_Y = -3.3
PLAYER = (-6.2, GROUND_Y + 1.36)  # the bowman's shoulder; his feet stand on the ground
BALLOONS = [("WaterMelon", "stage/balloon_red"), ("Strawberry", "stage/balloon_blue"),
            ("Cherry", "stage/balloon_yellow")]
CATAPULTS = [(3.4, GROUND_Y + 0.8), (6.2, GROUND_Y + 0.8)]
CATAPULT_ANGLE = -28  # a balloon leaves turned 90 - this (± 10) degrees, its throw's direction
# The distance shot's field: 50 points a unit from the bowman; posts every 5 units, the
# hundred mark at 20.
FIELD_END = 34
POSTS = [5, 10, 15, 25]
GOAL = 20


def world(name, pos=None, comps=None, children=None, scale=None, layer=None, tag=None, active=True):
    o = obj(name, pos, comps, children, active=active, tag=tag, ui=False)
    if scale:
        o["scale"] = list(scale)
    if layer:
        o["layer"] = layer
    return o


def art(name, pos, picture, order, scale=None, layer=None):
    return world(name, pos, [{"type": "SpriteRenderer", "sprite": picture, "sortingOrder": order}], scale=scale,
                 layer=layer)


def text_button(name, pos, size, caption, target, method, depth, style="primary", font=26, icon=None):
    kids = [obj("Label", (18 if icon else 0, 5), [label(caption, font, depth + 1, outline=3)])]
    if icon:
        kids.append(obj("Icon", (-size[0] / 2 + 34, 4), [sprite("icons/" + icon, depth + 1, (44, 44))]))
    return obj(name, pos, [sprite("ui/button_" + style, depth, size, True), touch(),
                           {"type": "UIButton", "onClick": [{"target": target, "method": method}]}], kids)


# ---- shared pieces --------------------------------------------------------------------------

def layer_bit(name):
    with open(os.path.join(ROOT, "config", "layers.json"), encoding="utf-8") as f:
        return 1 << json.load(f)["layers"].index(name)


def cameras(bg_camera):
    main = world("Main Camera", None, [{"type": "Camera", "orthographicSize": 4.5, "depth": 0,
                                        "clearFlags": "Nothing" if bg_camera else "SolidColor",
                                        "backgroundColor": "#4CBDF0", "cullingMask": -33 & ~layer_bit("Background")}],
                 tag="MainCamera")
    objects = [main]
    if bg_camera:
        # The far backdrop has a camera of its own, which the bowman moves at a twentieth of the
        # main camera's pace: the hills creep while the field rushes by.
        objects.append(world("Bg Camera", None, [{"type": "Camera", "orthographicSize": 4.5, "depth": -1,
                                                  "clearFlags": "SolidColor", "backgroundColor": "#4CBDF0",
                                                  "cullingMask": layer_bit("Background")}]))
    objects += [obj("UI Camera", None, [{"type": "Camera", "isUI": True, "orthographicSize": 360, "depth": 10,
                                          "cullingMask": 32}]),
                world("EventSystem", None, [{"type": "EventSystem"}])]
    return objects


def backdrop(layer=None):
    return [
        # Wider than the screen: the background camera drifts a unit or so over the shot.
        art("Sky", None, "stage/sky_background", -10, scale=(1.4, 1.1), layer=layer),
        world("Cloud_1", (-2.5, 3.1), [{"type": "SpriteRenderer", "sprite": "stage/cloud_1", "sortingOrder": -8},
                                       {"type": "Cloud"}], layer=layer),
        world("Cloud_2", (5.0, 2.4), [{"type": "SpriteRenderer", "sprite": "stage/cloud_2", "sortingOrder": -8},
                                      {"type": "Cloud"}], scale=(0.8, 0.8), layer=layer),
        art("Hills", (0, -3.4), "stage/hills", -5, layer=layer),
        art("Hills_2", (16, -3.4), "stage/hills", -5, layer=layer),
        art("Hills_0", (-16, -3.4), "stage/hills", -5, layer=layer),
    ]


def player():
    return {"template": "Tavrin", "name": "Tavrin", "position": list(PLAYER)}


def stage_data(arrows, gauge, camera_move, show_angle, bow_angle, bow_down, bg_camera):
    record = {"type": "SpecialStage", "nStageNo": 0, "ArrowCount": arrows, "IsBowDown": bow_down,
              "nBowAngle": bow_angle, "IsCameraMove": camera_move, "IsShowBowAngle": show_angle, "IsGauge": gauge,
              "transMainCamera": "Main Camera"}
    if bg_camera:
        record["transBgCamera"] = "Bg Camera"
    return world("StageData", None, [record])


def hud_counter(name, pos, caption, value, width=220, color="#FFC93C"):
    return obj(name, pos, [sprite("ui/counter_back", 3, (width, 60), True)],
               [obj("Caption", (-width / 2 + 48, 2), [label(caption, 18, 4, "#FFE99A", outline=2)]),
                obj("Value", (38, 2), [label(value, 28, 4, color, outline=3)])])


def start_count(hint):
    return obj("StartCount", (0, 60), [{"type": "UIPanel", "depth": 15}], [
        obj("Back", None, [sprite("ui/button_secondary", 1, (420, 96), True)]),
        obj("Label", (0, 6), [label("READY... GO!", 44, 2, outline=4)]),
        obj("Hint", (0, -78), [label(hint, 24, 2, outline=3)]),
    ], active=False)


def result():
    return {"template": "SpecialResult", "name": "Result", "active": False}


# ---- balloons -------------------------------------------------------------------------------

def balloon_templates():
    with open(os.path.join(ROOT, "templates", "Balloon.json"), encoding="utf-8") as f:
        base = json.load(f)
    out = []
    for k, (kind, picture) in enumerate(BALLOONS):
        t = copy.deepcopy(base)
        t["name"] = f"SpecialBalloon_{k}"
        t["_"] = "the balloon game's: drifts up on a catapult's throw, bursts at the first arrow"
        t["components"][0]["m_eType"] = kind
        t["components"][0]["eSoundExplode"] = "EXPLODE"
        for ch in t["children"]:
            if ch["name"] == "Mesh":
                ch["components"][0]["sprite"] = picture
            # The body keeps the throw's turn; the pictures turn back so the balloon floats upright.
            ch["rotation"] = -(90 - CATAPULT_ANGLE)
        out.append(t)
    return out


def catapult(k, pos):
    # Mirrored, they lob towards the bowman; their own arrow trigger and body are off, so arrows
    # pass over them. A balloon is light: a soft throw carries it up and across the sky.
    return {"template": "Catapult", "name": f"Catapult_{k}", "position": list(pos), "scale": [-1, 1],
            "set": {"": {"CatapultControl": {"m_Angle": CATAPULT_ANGLE, "m_ForceMin": 62, "m_ForceMax": 84},
                         "BoxCollider2D": {"enabled": False}}}}


# ---- special game 2: balloons against the clock ----------------------------------------------

def balloon_scene():
    objects = cameras(False) + backdrop()
    objects.append({"template": "Ground", "name": "Ground", "position": [0, GROUND_Y]})
    objects += [catapult(k, p) for k, p in enumerate(CATAPULTS)]
    objects.append(stage_data(999, False, False, False, 40, True, False))
    objects.append(player())
    objects.append(world("SpecialGame2", None, [{
        "type": "SpecialGame2",
        "m_CatapultControl": [f"Catapult_{k}" for k in range(len(CATAPULTS))],
        "templateShells": [f"SpecialBalloon_{k}" for k in range(len(BALLOONS))],
        "m_Player": "Tavrin", "objStartCount": "UI/StartCount", "m_Result": "UI/Result",
        "labelStageName": "UI/Hud/StageName", "labelHitScore": "UI/Hud/Hits/Value",
        "labelTimeWatch": "UI/Hud/Time/Value", "labelResult": "UI/Result/Frame/Hint"}]))
    hud = obj("Hud", None, [], [
        obj("Title", (0, 318), [sprite("ui/button_secondary", 3, (330, 64), True)],
            [obj("Label", (0, 4), [label("BALLOON RUSH", 30, 4, outline=3)])]),
        obj("StageName", (0, 270), [label("", 22, 4, outline=2)]),
        hud_counter("Hits", (-500, 318), "HITS", "0"),
        hud_counter("Time", (500, 318), "TIME", "0.00", color="#FFFFFF"),
        obj("Goal", (-500, 268), [label("21 bursts end the round", 18, 4, outline=2)]),
        text_button("ExitBtn", (560, -318), (130, 60), "EXIT", "SpecialGame2", "OnClickExit", 6, "secondary", 24),
    ])
    ui = obj("UI", None, [{"type": "UIRoot"}], [
        {"template": "TavrinPad", "name": "Pad"}, hud,
        start_count("Burst as many balloons as you can in 30 s!"), result()])
    objects.append(ui)
    return {"objects": objects}


# ---- special game 3: the distance shot ------------------------------------------------------

def field():
    kids = []
    # Ground pieces overlap a little: each covers 19.2 units of strip.
    for k, x in enumerate(range(0, FIELD_END + 16, 16)):
        kids.append({"template": "Ground", "name": f"Ground_{k}", "position": [x, GROUND_Y]})
    px = PLAYER[0]
    for d in POSTS:
        kids.append(art(f"Post_{d}", (px + d, GROUND_Y), "stage/distance_post", 3))
    kids.append(art("Goal", (px + GOAL, GROUND_Y), "stage/distance_goal", 3))
    kids.append(art("Tree", (-3.0, GROUND_Y + 1.3), "stage/tree", -3, (0.9, 0.9)))
    kids.append(art("Tree_2", (21.5, GROUND_Y + 1.3), "stage/tree", -3, (0.8, 0.8)))
    return world("Field", None, [], kids)


def distance_marks():
    # Readings over the posts, in the board's own tenths: a post d units on stands at d × 5.0.
    px = PLAYER[0]
    marks = [(d, f"{d * 5:.1f}") for d in POSTS] + [(GOAL, f"{GOAL * 5:.1f}")]
    return obj("Marks", None, [{"type": "WorldMarks", "camera": "Main Camera", "uiCamera": "UI Camera",
                                "targets": [f"Field/Post_{d}" if d != GOAL else "Field/Goal" for d, _ in marks],
                                "offset": [0, 1.6]}],
               [obj(f"Mark_{k}", None, [label(text, 22 if d != GOAL else 26, 2, "#FFFFFF" if d != GOAL else "#FFC93C",
                                              outline=3)]) for k, (d, text) in enumerate(marks)])


def gauge():
    # The marker's laid-out place is zero power; it reaches the bar's perfect band (x = 0) at full
    # power and runs on into the red when the string is held too long.
    return obj("Gauge", (-40, -300), [{"type": "UIPanel", "depth": 8}], [
        obj("Caption", (-140, 46), [label("POWER", 20, 3, "#FFE99A", outline=2)]),
        obj("Track", (-140, 0), [sprite("ui/gauge_back", 2, (360, 48))]),
        obj("Marker", (-300, 26), [sprite("ui/gauge_marker", 4, (32, 44)),
                                   {"type": "TweenAlpha", "from": 1, "to": 0.35, "duration": 0.25,
                                    "style": "PingPong", "enabled": False}]),
        obj("Hint", (120, 2), [label("hold 2 s", 20, 3, outline=2)]),
    ], active=False)


def shot_panel():
    return obj("Shot", (-180, -290), [{"type": "UIPanel", "depth": 8}], [
        obj("Back", None, [sprite("ui/counter_back", 1, (420, 76), True)]),
        obj("AngleCaption", (-170, 2), [label("ANGLE", 18, 2, "#FFE99A", outline=2)]),
        obj("Angle", (-82, 2), [label("0.00", 28, 2, outline=3)]),
        obj("Power", (110, 2), [label("0%", 30, 2, "#FFC93C", outline=3)]),
        obj("Perfect", (110, 2), [sprite("ui/ribbon_gold", 3, (180, 56), True)],
            [obj("Label", (0, 3), [label("PERFECT!", 26, 4, INK)])], active=False),
        obj("Over", (110, 2), [sprite("ui/ribbon_danger", 3, (180, 56), True)],
            [obj("Label", (0, 3), [label("OVER!", 26, 4, outline=2)])], active=False),
    ], active=False)


def mulligan():
    btn = text_button("Mulligan", (520, -300), (220, 72), "MULLIGAN", "SpecialGame3", "OnClickMulligan", 9,
                      "secondary", 24)
    btn["active"] = False
    popup = obj("MulliganPopup", None, [{"type": "UIPanel", "depth": 25}], [
        obj("Dim", None, [sprite("ui/panel_dark", 0, (1400, 820), True, "#FFFFFFA0"), touch()]),
        obj("Frame", None, [sprite("ui/popup_frame", 1, (560, 340), True), touch()], [
            obj("Title", (0, 143), [label("TAKE IT BACK?", 28, 2, outline=3)]),
            obj("Hint", (0, 40), [label("Shoot your last arrow again.", 24, 2, INK)]),
            obj("Price", (10, -18), [label("900", 30, 2, "#FFC93C", outline=3)],
                [obj("Icon", (-60, 0), [sprite("icons/gold", 3, (40, 40))])]),
            text_button("Ok", (110, -104), (200, 76), "OK", "SpecialGame3", "OnClickMulliganOk", 3),
            text_button("Cancel", (-110, -104), (200, 76), "CANCEL", "SpecialGame3", "OnPressMulliganCancel", 3,
                        "secondary"),
        ]),
    ], active=False)
    return btn, popup


def distance_scene():
    objects = cameras(True) + backdrop("Background") + [field()]
    objects.append(stage_data(5, True, True, True, 40, False, True))
    objects.append(player())
    objects.append(world("SpecialGame3", None, [{
        "type": "SpecialGame3", "objStartCount": "UI/StartCount", "labelStageName": "UI/Hud/StageName/Label",
        "labelTopScore": "UI/Hud/Top/Value", "labelBestScore": "UI/Hud/Best/Value", "m_Score": "UI/Score",
        "m_Mulligan": {"objMulliganBtn": "UI/Mulligan", "objPopup": "UI/MulliganPopup",
                       "labelGold": "UI/MulliganPopup/Frame/Price"},
        "m_Player": "Tavrin", "m_Result": "UI/Result",
        "m_Gauge": {"objRoot": "UI/Gauge", "twArrow": "UI/Gauge/Marker"},
        "m_Control": {"objRoot": "UI/Shot", "labelAngle": "UI/Shot/Angle", "labelPower": "UI/Shot/Power",
                      "objPerfect": "UI/Shot/Perfect", "objOver": "UI/Shot/Over"}}]))
    hud = obj("Hud", None, [], [
        obj("StageName", (0, 318), [sprite("ui/button_secondary", 3, (360, 64), True)],
            [obj("Label", (0, 4), [label("", 30, 4, outline=3)])]),
        hud_counter("Top", (-520, 318), "TOP", "0.0"),
        hud_counter("Best", (-300, 318), "BEST", "0.0"),
    ])
    btn, popup = mulligan()
    score = {"template": "SpecialScore", "name": "Score", "position": [520, -20]}
    ui = obj("UI", None, [{"type": "UIRoot"}], [
        {"template": "TavrinPad", "name": "Pad"}, distance_marks(), hud, score, gauge(), shot_panel(), btn,
        start_count("Hold for power: full at 2 s, weaker after!"), popup, result()])
    objects.append(ui)
    return {"objects": objects}


if __name__ == "__main__":
    for t in balloon_templates():
        write(f"templates/{t['name']}.json", t)
    write("scenes/SpecialGame2_1.json", balloon_scene())
    write("scenes/SpecialGame3_1.json", distance_scene())
