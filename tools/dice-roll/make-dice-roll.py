#!/usr/bin/env python3
"""Writes the die animation of the gallery's random-pick button as a Lottie file.

The die hops and tumbles a full turn; its face changes three times on the way. Layer tree:
"Die" (a precomposition that moves) > one precomposition per stage ("Start", "Roll 1", "Roll 2",
"Final", shown one after the other) > six shape layers "Face 1" ... "Face 6", one die each.
The player picks each stage's face by setting the opacity of every fill of the face layers
(the animation library ignores layer-opacity overrides); the file's own opacities show 5, 3, 6, 5. The last frame shows the "Final" stage at rest.

Usage: make-dice-roll.py OUTPUT.json
"""
import json
import sys

FPS = 60
FRAMES = 48
SIZE = 60
STAGES = [("Start", 0, 10, 5), ("Roll 1", 10, 20, 3), ("Roll 2", 20, 30, 6), ("Final", 30, 10000, 5)]
BODY = [0.961, 0.961, 0.969, 1]  # the window's primary colour
PIP = [0.153, 0.165, 0.188, 1]   # the chip colour, so pips read as holes
PIPS = {
    1: [(0, 0)],
    2: [(-1, -1), (1, 1)],
    3: [(-1, -1), (0, 0), (1, 1)],
    4: [(-1, -1), (1, -1), (-1, 1), (1, 1)],
    5: [(-1, -1), (1, -1), (0, 0), (-1, 1), (1, 1)],
    6: [(-1, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (1, 1)],
}


def static(value):
    return {"a": 0, "k": value}


def animated(keys):
    """keys: [(frame, value)], eased in and out between neighbours."""
    out = []
    for i, (t, v) in enumerate(keys):
        key = {"t": t, "s": v if isinstance(v, list) else [v]}
        if i + 1 < len(keys):
            key["o"] = {"x": [0.33], "y": [0]}
            key["i"] = {"x": [0.67], "y": [1]}
        out.append(key)
    return {"a": 1, "k": out}


def transform(opacity=100, position=(SIZE / 2, SIZE / 2), rotation=0, scale=100):
    return {
        "o": opacity if isinstance(opacity, dict) else static(opacity),
        "r": rotation if isinstance(rotation, dict) else static(rotation),
        "p": position if isinstance(position, dict) else static([position[0], position[1], 0]),
        "a": static([SIZE / 2, SIZE / 2, 0]),
        "s": scale if isinstance(scale, dict) else static([scale, scale, 100]),
    }


def group(name, items, colour, opacity=100):
    return {
        "ty": "gr", "nm": name,
        "it": items + [
            {"ty": "fl", "nm": "Fill", "c": static(colour), "o": static(opacity), "r": 1},
            {"ty": "tr", "p": static([0, 0]), "a": static([0, 0]), "s": static([100, 100]), "r": static(0),
             "o": static(100)},
        ],
    }




def face_layer(n, index, visible):
    shown = 100 if visible else 0
    c = SIZE / 2
    pips = [{"ty": "el", "nm": f"Pip {i + 1}", "d": 1, "s": static([7.4, 7.4]),
             "p": static([c + dx * 9.5, c + dy * 9.5])} for i, (dx, dy) in enumerate(PIPS[n])]
    body = [{"ty": "rc", "nm": "Body", "d": 1, "s": static([40, 40]), "p": static([c, c]), "r": static(8)}]
    return {
        "ddd": 0, "ind": index, "ty": 4, "nm": f"Face {n}", "sr": 1,
        "ks": transform(),
        "shapes": [group("Pips", pips, PIP, shown), group("Body", body, BODY, shown)],
        "ip": 0, "op": 10000, "st": 0, "bm": 0,
    }


def precomp_layer(name, ref, index, ip, op, ks):
    return {"ddd": 0, "ind": index, "ty": 0, "nm": name, "refId": ref, "sr": 1, "ks": ks,
            "w": SIZE, "h": SIZE, "ip": ip, "op": op, "st": 0, "bm": 0}


def main():
    assets = []
    stage_layers = []
    for i, (name, ip, op, shown) in enumerate(STAGES):
        ref = "stage-" + name.lower().replace(" ", "-")
        assets.append({"id": ref, "w": SIZE, "h": SIZE,
                       "layers": [face_layer(n, n, n == shown) for n in range(1, 7)]})
        stage_layers.append(precomp_layer(name, ref, i + 1, ip, op, transform()))
    assets.append({"id": "die", "w": SIZE, "h": SIZE, "layers": stage_layers})

    # A hop with a full turn, landing square at frame 40, then a small settle.
    c = SIZE / 2
    motion = transform(
        rotation=animated([(0, 0), (10, -100), (20, -190), (30, -290), (40, -360)]),
        position=animated([(0, [c, c, 0]), (12, [c, c - 7, 0]), (26, [c, c - 4, 0]), (40, [c, c, 0])]),
        scale=animated([(0, [100, 100, 100]), (6, [88, 88, 100]), (20, [96, 96, 100]), (40, [100, 100, 100]),
                        (44, [104, 104, 100]), (FRAMES, [100, 100, 100])]))
    animation = {
        "v": "5.7.0", "nm": "Dice roll", "fr": FPS, "ip": 0, "op": FRAMES, "w": SIZE, "h": SIZE, "ddd": 0,
        "assets": assets,
        "layers": [precomp_layer("Die", "die", 1, 0, FRAMES, motion)],
    }
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        json.dump(animation, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
