#!/usr/bin/env python3
"""Writes the bonus game's scene from one layout description. Run from the repository root:

    python3 tools/ui/make_bonus.py

It rewrites resources/scenes/BonusGame.json.
"""
from make_lobby import BOLD, INK, button, dim, label, obj, sprite, touch, write

CATAPULTS = [(2.6, -2.5), (4.6, -2.5), (6.6, -2.5)]
FRUIT = [("WaterMelon", "stage/fruit_watermelon", "x1"), ("Strawberry", "stage/fruit_strawberry", "x2"),
         ("Cherry", "stage/fruit_cherry", "x3")]


def world(name, pos=None, comps=None, children=None, scale=None):
    o = obj(name, pos, comps, children, ui=False)
    if scale:
        o["scale"] = list(scale)
    return o


def art(name, pos, picture, order, scale=None):
    return world(name, pos, [{"type": "SpriteRenderer", "sprite": picture, "sortingOrder": order}], scale=scale)


def backdrop():
    return [
        art("Sky", None, "stage/sky_background", -10),
        world("Cloud_1", (-2.5, 3.1), [{"type": "SpriteRenderer", "sprite": "stage/cloud_1", "sortingOrder": -8},
                                       {"type": "Cloud"}]),
        world("Cloud_2", (5.0, 2.4), [{"type": "SpriteRenderer", "sprite": "stage/cloud_2", "sortingOrder": -8},
                                      {"type": "Cloud"}], scale=(0.8, 0.8)),
        art("Hills", (0, -3.4), "stage/hills", -5),
        art("Tree", (-3.2, -2.0), "stage/tree", -3, (0.9, 0.9)),
        {"template": "Ground", "name": "Ground", "position": [0, -3.3]},
    ]


def catapult(k, pos):
    # Mirrored, they throw towards the bow; their own arrow trigger and body are off, so arrows
    # pass over them instead of setting off a throw of their own.
    return {"template": "Catapult", "name": f"Catapult_{k}", "position": list(pos), "scale": [-1, 1],
            "set": {"": {"CatapultControl": {"m_Angle": -48, "m_ForceMin": 430, "m_ForceMax": 560},
                         "BoxCollider2D": {"enabled": False}}}}


def hud():
    def counter(name, pos, icon, caption):
        return obj(name, pos, [sprite("ui/counter_back", 1, (230, 64), True)],
                   [obj("Icon", (-82, 0), [sprite(icon, 2, (48, 48))]),
                    obj("Caption", (-18, 16), [label(caption, 16, 3, outline=2)]),
                    obj("Count", (40, -4), [label("0", 32, 3, "#FFC93C", outline=3)])])

    stage = obj("Stage", (0, 310), [sprite("ui/counter_back", 1, (260, 64), True)],
                [obj("Caption", (-48, 2), [label("BONUS", 26, 3, outline=3)]),
                 obj("No", (66, 2), [label("5-1", 32, 3, "#FFC93C", outline=3)])])
    coin = obj("Gold", (520, 310), [sprite("ui/counter_back", 1, (200, 56), True),
                                     {"type": "Coin", "labelMyGold": "UI/Gold/Count", "transIcon": "UI/Gold/Icon"}],
               [obj("Icon", (-74, 0), [sprite("icons/gold", 2, (48, 48))]),
                obj("Count", (12, 2), [label("0", 28, 3, outline=3)])])
    count = obj("StartCount", (0, 40), [{"type": "UIPanel", "depth": 15},
                                         {"type": "BonusCountdown", "label": "UI/StartCount/Number", "seconds": 5}],
                [obj("Back", (0, 10), [sprite("ui/panel_dark", 0, (420, 260), True, "#FFFFFFC0")]),
                 obj("Number", (0, 40), [label("5", 120, 2, "#FFC93C", outline=6)]),
                 obj("Hint", (0, -70), [label("Shoot the fruit, spare the bombs!", 24, 2, outline=3)])])
    return [counter("Remain", (-510, 310), "stage/fruit_watermelon", "LEFT"),
            counter("Score", (-260, 310), "icons/target", "HITS"), stage, coin, count]


def combo_template():
    # Kept switched off: the pool copies it. The badge itself is the root, so that a pop-up costs
    # two objects; it pops in each time it is switched on and goes when the game frees it.
    return obj("ComboTemplate", None, [
        sprite("ui/combo_burst", 12, (180, 76)),
        {"type": "TweenScale", "from": [0.4, 0.4], "to": [1, 1], "duration": 0.2, "curve": "EaseOut"},
        {"type": "TweenReset", "_tweenScale": "UI/ComboClones/ComboTemplate"},
    ], [obj("LabelCnt", (0, 2), [label("Combo +2", 28, 13, "#FFFFFF", outline=3)])], active=False)


def result_panel():
    rows = []
    for k, (kind, picture, points) in enumerate(FRUIT):
        y = 58 - 58 * k
        rows.append(obj(f"Row_{k}", (-40, y), [], [
            obj("Icon", (-150, 0), [sprite(picture, 4, (52, 52))]),
            obj("Points", (-90, 0), [label(points, 22, 4, "#2B2340")]),
            obj("Count", (60, 0), [label("0", 34, 4, "#FF9F2E", outline=2)]),
        ]))
    summary = obj("Panel", (0, -98), [sprite("ui/panel", 3, (520, 110), True)], [
        obj("HitCaption", (-170, 24), [label("SCORE", 22, 4, INK)]),
        obj("HitScore", (-170, -16), [label("0", 32, 4, "#FF9F2E", outline=2)]),
        obj("ComboCaption", (0, 24), [label("COMBOS", 22, 4, INK)]),
        obj("Combo", (0, -16), [label("0", 32, 4, "#3DA5F4", outline=2)]),
        obj("GoldCaption", (170, 24), [label("GOLD", 22, 4, INK)]),
        obj("Gold", (186, -16), [label("0", 32, 4, "#FFC93C", outline=2)],
            [obj("Icon", (-64, 0), [sprite("icons/gold", 4, (38, 38))])]),
    ])
    home = obj("HomeBtn", (-150, -212), [sprite("ui/button_round_secondary", 6), touch(),
                                         button("BonusGame", "OnClickExit")],
               [obj("Icon", (0, 4), [sprite("icons/home", 7, (52, 52))])])
    # The flip shows the second face and only then leaves for the next stage.
    nxt = obj("NextBtn", (90, -212), [
        sprite("ui/button_primary", 6, (240, 88), True), touch(), button("BonusGame", "OnClickNext"),
        {"type": "TurnForButton", "objToggle1": "UI/ResultPanel/Frame/NextBtn/Face_1",
         "objToggle2": "UI/ResultPanel/Frame/NextBtn/Face_2", "Duration": 0.4}],
              [obj("Face_1", None, [], [obj("Label", (-20, 5), [label("NEXT", 30, 7, outline=3)]),
                                        obj("Arrow", (86, 4), [sprite("icons/next", 7, (40, 40))])]),
               obj("Face_2", None, [], [obj("Label", (0, 5), [label("GO!", 30, 7, "#FFC93C", outline=3)])],
                   active=False)])
    frame = obj("Frame", (0, 0), [sprite("ui/popup_frame", 2, (660, 540), True), touch(),
                                  {"type": "TweenScale", "from": [0.7, 0.7], "to": [1, 1], "duration": 0.25,
                                   "curve": "EaseOut"}],
                [obj("Ribbon", (0, 252), [sprite("ui/button_secondary", 3, (380, 76), True)],
                     [obj("Title", (0, 4), [label("BONUS CLEAR!", 34, 4, outline=3)])]),
                 obj("Hits", (0, 62), [sprite("ui/panel", 3, (520, 184), True)], rows),
                 summary, home, nxt])
    return obj("ResultPanel", None, [{"type": "UIPanel", "depth": 20}], [dim(), frame], active=False)


def controller():
    result = {"objRoot": "UI/ResultPanel",
              "labelHit": [f"UI/ResultPanel/Frame/Hits/Row_{k}/Count" for k in range(3)],
              "labelHitScore": "UI/ResultPanel/Frame/Panel/HitScore",
              "labelCombo": "UI/ResultPanel/Frame/Panel/Combo",
              "labelGold": "UI/ResultPanel/Frame/Panel/Gold"}
    return world("BonusGame", None, [{
        "type": "BonusGame", "BOW": "Bow", "transBowPos": "BowPos", "objStartCount": "UI/StartCount",
        "labelTime": "UI/Remain/Count", "labelScore": "UI/Score/Count", "labelStageNo": "UI/Stage/No",
        "m_CatapultControl": [f"Catapult_{k + 1}" for k in range(len(CATAPULTS))],
        "templateShell": ["Fruit", "FruitStrawberry", "FruitCherry", "Bomb"],
        "transComboClones": "UI/ComboClones", "templateCombo": "UI/ComboClones/ComboTemplate",
        "cameraStage": "Main Camera", "cameraUI": "UI Camera", "m_Result": result}])


def scene():
    objects = [
        world("Main Camera", None, [{"type": "Camera", "orthographicSize": 4.5, "depth": 0,
                                      "clearFlags": "SolidColor", "backgroundColor": "#4CBDF0",
                                      "cullingMask": -33}]),
        obj("UI Camera", None, [{"type": "Camera", "isUI": True, "orthographicSize": 360, "depth": 10,
                                  "cullingMask": 32}]),
        world("EventSystem", None, [{"type": "EventSystem"}]),
    ]
    objects[0]["tag"] = "MainCamera"
    objects += backdrop()
    objects += [catapult(k + 1, p) for k, p in enumerate(CATAPULTS)]
    objects.append(world("BowPos", (-6.2, -1.2)))
    objects.append({"template": "Bow", "name": "Bow", "position": [-6.2, -1.2]})
    objects.append(controller())
    ui = obj("UI", None, [{"type": "UIRoot"}],
             hud() + [obj("ComboClones", (0, 0), [], [combo_template()]), result_panel()])
    objects.append(ui)
    return {"objects": objects}


if __name__ == "__main__":
    write("scenes/BonusGame.json", scene())
