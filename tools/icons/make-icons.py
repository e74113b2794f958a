#!/usr/bin/env python3
"""Draws the app's flat icons into app/bundle as @2x PNGs (transparent background).

Every icon is a glyph (a few strokes and fills on a 24-unit grid) in one colour of the palette,
scaled to the icon's size in points. The output is byte-for-byte the same on every run:

  tools/icons/make-icons.py [bundle-dir]     (default: app/bundle of this checkout)

Only icons missing from the bundle are drawn, unless --all is given (the pictures the designers
made stay as they are).
"""
import math
import os
import struct
import sys
import zlib

# Palette.
BLUE, BLUE_DARK, GREY, LIGHT, DARK = "2886FF", "1B5FBF", "ADB0B5", "DDDEE1", "36424E"
WHITE, WHITE_DIM, RED, RED_DARK, GREEN, ORANGE = "FFFFFF", "B8C0CC", "FC3D39", "C72C29", "34C759", "FF9F0A"
SHEET = "F6F7FA"

# ---------------------------------------------------------------- shapes (signed distances, grid units)


def seg(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / L))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def line(ax, ay, bx, by, w=2.0):
    return lambda x, y: seg(x, y, ax, ay, bx, by) - w / 2


def polyline(points, w=2.0):
    def d(x, y):
        return min(seg(x, y, *points[i], *points[i + 1]) for i in range(len(points) - 1)) - w / 2
    return d


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w=2.0):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


def arc(cx, cy, r, a0, a1, w=2.0):
    """Degrees, 0 = right, counter-clockwise on screen (y down)."""
    pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / 24)),
            cy - r * math.sin(math.radians(a0 + (a1 - a0) * i / 24))) for i in range(25)]
    return polyline(pts, w)


def box(x0, y0, x1, y1, r=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return d


def frame(x0, y0, x1, y1, r=0.0, w=2.0):
    b = box(x0 + w / 2, y0 + w / 2, x1 - w / 2, y1 - w / 2, max(r - w / 2, 0))
    return lambda x, y: abs(b(x, y)) - w / 2


def poly(points):
    def d(x, y):
        inside, best = False, 1e9
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            best = min(best, seg(x, y, ax, ay, bx, by))
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -best if inside else best
    return d


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


# ---------------------------------------------------------------- glyphs (lists of shapes on 24 units)

def g_mic(slash=False):
    s = [frame(9, 3, 15, 15, 3), arc(12, 11, 6, 180, 360), line(12, 17, 12, 21), line(9, 21, 15, 21)]
    return s + ([line(4, 4, 20, 20)] if slash else [])


def g_camera(slash=False):
    s = [frame(2.5, 6.5, 16, 17.5, 2.5), poly([(16.5, 10.5), (21.5, 7.5), (21.5, 16.5), (16.5, 13.5)])]
    return s + ([line(3, 3, 21, 21)] if slash else [])


def g_share():
    return [frame(2.5, 4, 21.5, 17, 2), line(8, 21, 16, 21), line(12, 17, 12, 21), line(12, 14, 12, 7),
            polyline([(9, 10), (12, 7), (15, 10)])]


def g_person():
    return [ring(12, 8, 4), arc(12, 21, 8, 20, 160)]


def g_people():
    return [ring(9, 8, 3.5), arc(9, 20.5, 7, 25, 155), ring(17, 9, 2.6, 1.8), arc(17.5, 19.5, 5, 20, 95, 1.8)]


def g_chat():
    return [frame(3, 4, 21, 17, 4), poly([(7, 16), (7, 21), (12, 16.5)]), disc(8, 10.5, 1.3), disc(12, 10.5, 1.3),
            disc(16, 10.5, 1.3)]


def g_more():
    return [disc(5.5, 12, 2), disc(12, 12, 2), disc(18.5, 12, 2)]


def g_exit():
    return [polyline([(13, 4), (5, 4), (5, 20), (13, 20)]), line(10, 12, 20, 12), polyline([(16.5, 8.5), (20, 12), (16.5, 15.5)])]


def g_speaker(off=False):
    s = [poly([(3, 9), (7, 9), (12, 4.5), (12, 19.5), (7, 15), (3, 15)])]
    if off:
        return s + [line(15, 9, 21, 15), line(21, 9, 15, 15)]
    return s + [arc(12, 12, 4.5, -50, 50), arc(12, 12, 8.5, -50, 50)]


def g_check():
    return [polyline([(5, 12.5), (10, 17.5), (19, 7)], 2.5)]


def g_check_circle(on):
    if on:
        return [disc(12, 12, 10), ("cut", polyline([(7, 12.5), (10.5, 16), (17, 8.5)], 2.2))]
    return [ring(12, 12, 9, 1.6)]


def g_close():
    return [line(6, 6, 18, 18), line(18, 6, 6, 18)]


def g_close_circle():
    return [disc(12, 12, 10), ("cut", line(8.5, 8.5, 15.5, 15.5)), ("cut", line(15.5, 8.5, 8.5, 15.5))]


def g_search():
    return [ring(10.5, 10.5, 6.5), line(15.5, 15.5, 20.5, 20.5, 2.5)]


def g_chevron_right():
    return [polyline([(9, 5), (16, 12), (9, 19)])]


def g_chevron_down():
    return [polyline([(5, 9), (12, 16), (19, 9)])]


def g_bluetooth():
    return [polyline([(7, 7.5), (17, 16.5), (12, 21), (12, 3), (17, 7.5), (7, 16.5)], 1.8)]


def g_gear():
    s = [ring(12, 12, 3), ring(12, 12, 7, 2.4)]
    for i in range(8):
        a = math.radians(i * 45)
        s.append(line(12 + 7.5 * math.cos(a), 12 + 7.5 * math.sin(a), 12 + 10 * math.cos(a), 12 + 10 * math.sin(a), 3))
    return s


def g_phone():
    return [arc(13, 11, 8, 180, 270, 2.6), line(5, 11, 5, 6.5, 4.2), line(13, 19, 17.5, 19, 4.2)]


def turned(shape, scale, degrees):
    """The shape scaled and turned about the grid's centre."""
    c, s_ = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))

    def d(x, y):
        u, v = (x - 12) / scale, (y - 12) / scale
        return shape(12 + u * c + v * s_, 12 - u * s_ + v * c) * scale
    return d


def g_phone_circle(hang_up=False):
    return [disc(12, 12, 11)] + [("cut", turned(s, 0.6, 135 if hang_up else 0)) for s in g_phone()]


def g_refresh():
    return [arc(12, 12, 7, 60, 330), poly([(15, 2.5), (20.5, 6), (14.5, 9.5)])]


def g_spinner():
    return [arc(12, 12, 8, 90, 360, 2.4)]


def g_calendar():
    return [frame(3.5, 5, 20.5, 20.5, 2.5), line(3.5, 10, 20.5, 10), line(8, 3, 8, 7), line(16, 3, 16, 7),
            disc(8.5, 14.5, 1.2), disc(12, 14.5, 1.2), disc(15.5, 14.5, 1.2)]


def g_video_plus():
    return g_camera() + [line(9.25, 9, 9.25, 15), line(6.25, 12, 12.25, 12)]


def g_enter():
    return [polyline([(11, 4), (19, 4), (19, 20), (11, 20)]), line(4, 12, 14, 12), polyline([(10.5, 8.5), (14, 12), (10.5, 15.5)])]


def g_team():
    return g_people()


def g_book():
    return [frame(5, 3, 19, 21, 2), line(9, 8, 15, 8), line(9, 12, 15, 12), line(9, 16, 13, 16)]


def g_star():
    pts = []
    for i in range(10):
        r = 9 if i % 2 == 0 else 4
        a = math.radians(90 + i * 36)
        pts.append((12 + r * math.cos(a), 12.5 - r * math.sin(a)))
    return [poly(pts)]


def g_trash():
    return [line(4, 6, 20, 6), polyline([(9, 6), (9, 3.5), (15, 3.5), (15, 6)], 1.8), frame(6, 6, 18, 21, 2),
            line(10, 10, 10, 17, 1.6), line(14, 10, 14, 17, 1.6)]


def g_shield():
    return [poly([(12, 2.5), (20, 5.5), (19, 13), (12, 21.5), (5, 13), (4, 5.5)])]


def g_crown():
    return [poly([(3, 8), (8, 12), (12, 5), (16, 12), (21, 8), (19, 18), (5, 18)])]


def g_presenter():
    return [frame(3, 3, 21, 15, 1.5), line(12, 15, 12, 21), line(7, 21, 17, 21), line(7, 9, 17, 9)]


def g_layout():
    return [frame(3, 4, 21, 20, 2), line(12, 4, 12, 20), line(12, 12, 21, 12)]


def g_record(stop=False):
    return [ring(12, 12, 9), disc(12, 12, 4)] if not stop else [ring(12, 12, 9), box(8.5, 8.5, 15.5, 15.5, 1)]


def g_info():
    return [ring(12, 12, 9), line(12, 11, 12, 17), disc(12, 7.5, 1.4)]


def g_invite():
    return [ring(10, 8, 3.8), arc(10, 20.5, 7.5, 25, 155), line(19, 5, 19, 11), line(16, 8, 22, 8)]


def g_sparkle():
    return [poly([(12, 2), (14, 10), (22, 12), (14, 14), (12, 22), (10, 14), (2, 12), (10, 10)])]


def g_mirror():
    return [line(12, 3, 12, 21, 1.6), poly([(10, 6), (10, 18), (3, 18)]), poly([(14, 6), (14, 18), (21, 18)])]


def g_document():
    return [polyline([(14, 3), (6, 3), (6, 21), (18, 21), (18, 7), (14, 3), (14, 7), (18, 7)]), line(9, 12, 15, 12), line(9, 16, 15, 16)]


def g_picture():
    return [frame(3, 4.5, 21, 19.5, 2), disc(8.5, 9.5, 1.8), polyline([(4, 18), (10, 12), (14, 16), (16.5, 13.5), (20, 17)])]


def g_photo():
    return [frame(2.5, 6.5, 21.5, 19.5, 2.5), polyline([(8, 6.5), (9.5, 3.5), (14.5, 3.5), (16, 6.5)]), ring(12, 13, 3.5)]


def g_whiteboard():
    return [frame(3, 3, 21, 16, 1.5), line(12, 16, 8, 21), line(12, 16, 16, 21), polyline([(7, 12), (10, 8), (13, 11), (17, 7)], 1.8)]


def g_pen():
    return [poly([(15.5, 3.5), (20.5, 8.5), (9, 20), (3.5, 20.5), (4, 15)]), ("cut", line(13.5, 5.5, 18.5, 10.5, 1.2))]


def g_switch_camera():
    return g_camera() + [("cut", arc(9.25, 12, 2.8, 30, 300, 1.4))]


def g_front_camera():
    return [frame(6, 2.5, 18, 21.5, 3), disc(12, 6, 1.4), line(10, 18.5, 14, 18.5, 1.6)]


def g_back_camera():
    return [frame(6, 2.5, 18, 21.5, 3), ring(12, 8, 2.2, 1.6), disc(15.2, 5.4, 0.8)]


def g_eye(off=False):
    s = [arc(12, 19, 11, 40, 140), arc(12, 5, 11, 220, 320), ring(12, 12, 3)]
    return s + ([line(4, 4, 20, 20)] if off else [])


def g_collapse_v():
    return [polyline([(6, 10), (12, 4), (18, 10)]), polyline([(6, 20), (12, 14), (18, 20)])]


def g_single_video():
    return [frame(3, 5, 21, 19, 2), poly([(10, 9), (10, 15), (15, 12)])]


def g_drag():
    return [disc(9, 6, 1.6), disc(15, 6, 1.6), disc(9, 12, 1.6), disc(15, 12, 1.6), disc(9, 18, 1.6), disc(15, 18, 1.6)]


def g_hand():
    return [frame(7, 5, 17, 21, 4), line(10, 3, 10, 11, 2), line(14, 3, 14, 11, 2)]


def g_vote():
    return [frame(3, 10, 21, 21, 2), poly([(7, 10), (9, 4), (17, 7), (15, 10)]), line(8, 15, 16, 15)]


def g_flag():
    return [line(6, 3, 6, 21), poly([(6, 4), (19, 4), (16, 8.5), (19, 13), (6, 13)])]


def g_wave():
    return [line(4, 12, 20, 12, 2.5)]


def g_dot():
    return [disc(12, 12, 6)]


def g_dot_ring():
    return [ring(12, 12, 5.5, 2.2)]


def g_lock():
    return [box(5, 10, 19, 21, 2.5), arc(12, 10, 4.5, 0, 180, 2.2)]


def g_plus():
    return [line(12, 5, 12, 19), line(5, 12, 19, 12)]


def g_translate():
    return [frame(2.5, 3, 14, 14.5, 2, 1.8), frame(10, 9.5, 21.5, 21, 2, 1.8), line(5.5, 7, 11, 7, 1.6), line(8.25, 7, 6, 12, 1.6),
            line(13, 18, 15.75, 12.5, 1.6), line(18.5, 18, 15.75, 12.5, 1.6)]


def g_qq():
    return [disc(12, 11, 7), ("cut", disc(9.5, 10, 1.2)), ("cut", disc(14.5, 10, 1.2)), poly([(6, 15), (4, 20), (10, 17)]),
            poly([(18, 15), (20, 20), (14, 17)])]


def g_wechat():
    return [disc(9.5, 10, 6.5), disc(15.5, 14.5, 5.5), ("cut", disc(7.5, 9, 1)), ("cut", disc(11.5, 9, 1)),
            ("cut", disc(14, 14, 0.9)), ("cut", disc(17, 14, 0.9))]


def g_sync():
    return [arc(12, 12, 7.5, 20, 160), arc(12, 12, 7.5, 200, 340), poly([(2.5, 10.5), (7.5, 10.5), (5, 14)]),
            poly([(16.5, 13.5), (21.5, 13.5), (19, 10)])]


def g_mark_mic_wait():
    return g_mic() + [disc(19, 5, 3)]


def g_chevron_up():
    return [polyline([(5, 15), (12, 8), (19, 15)])]


def g_detail_arrow():
    return [polyline([(7, 3), (16, 12), (7, 21)], 5)]


def g_folder():
    return [poly([(2.5, 6), (2.5, 4.5), (9, 4.5), (11, 6.5), (21.5, 6.5), (21.5, 19.5), (2.5, 19.5)])]


def g_video_file():
    return [poly([(5, 2.5), (14.5, 2.5), (19.5, 7.5), (19.5, 21.5), (5, 21.5)]),
            ("cut", polyline([(14.5, 2.5), (14.5, 7.5), (19.5, 7.5)], 1.4)), ("cut", poly([(10, 10.5), (10, 18), (15.5, 14.25)]))]


def g_video_file_outline():
    return [polyline([(14, 3), (5.5, 3), (5.5, 21), (18.5, 21), (18.5, 7.5), (14, 3), (14, 7.5), (18.5, 7.5)], 1.2),
            poly([(10, 11), (10, 17.5), (15, 14.25)])]


def g_eraser():
    body = [poly([(13.5, 3.5), (21, 11), (12, 20), (7, 20), (3, 16)]), ("cut", line(8.8, 8.2, 16.3, 15.7, 1.4)),
            line(12, 20, 21, 20, 1.6)]
    return body


def g_people_plus():
    return [ring(9, 8, 3.5), arc(9, 20.5, 7, 25, 155), line(18.5, 6, 18.5, 14), line(14.5, 10, 22.5, 10)]


def g_logo():
    """A camera in a rounded square, the camera cut out."""
    return [box(1, 1, 23, 23, 5.5)] + [("cut", turned(s, 0.62, 0)) for s in [box(2.5, 6.5, 16, 17.5, 2.5),
            poly([(16.5, 10.5), (21.5, 7.5), (21.5, 16.5), (16.5, 13.5)])]]


def in_disc(glyph, scale=0.58, cut=True):
    """The glyph shrunk into a full disc: cut out of it, or (cut=False) painted white over it."""
    shapes = glyph()
    if cut:
        return [disc(12, 12, 12)] + [("cut", turned(s, scale, 0)) for s in shapes if not isinstance(s, tuple)]
    return [disc(12, 12, 12)] + [("paint", WHITE, turned(s, scale, 0)) for s in shapes if not isinstance(s, tuple)]


def g_pen_colour(paint, selected):
    """The pen over a bar of the colour it draws with (ringed, so white shows on white)."""
    pen = [poly([(15.5, 2), (20, 6.5), (10, 16.5), (5, 17.5), (5.5, 12)]), ("cut", line(13.7, 3.8, 18.2, 8.3, 1.1))]
    bar = [("paint", GREY, box(3, 19, 21, 23, 1.5)), ("paint", paint, box(3.8, 19.8, 20.2, 22.2, 1))]
    return pen + bar


# ---------------------------------------------------------------- the icons: name -> (points, colour, glyph[, background])

ICONS = {}


def icon(names, pt, colour, glyph, bg=None):
    for n in names.split():
        ICONS[n] = (pt, colour, glyph, bg)


# Meeting room tool bar (white on the dark bar), 28 points.
icon("mic_normal", 28, WHITE, g_mic)
icon("mic_normal_focus", 28, WHITE_DIM, g_mic)
icon("mic_normal_disable mic_disable_hardware", 28, GREY, lambda: g_mic(True))
icon("mic_selected", 28, GREEN, g_mic)
icon("mic_selected_focus", 28, "2A9D48", g_mic)
icon("mic_waiting", 28, ORANGE, g_mic)
icon("camera_normal toolbar_camera_view_applied", 28, WHITE, g_camera)
icon("camera_normal_focus toolbar_camera_view_applied_pressed", 28, WHITE_DIM, g_camera)
icon("camera_normal_disable camera_disable_icon", 28, GREY, lambda: g_camera(True))
icon("toolbar_camera_selected", 28, GREEN, g_camera)
icon("toolbar_camera_selected_focus", 28, "2A9D48", g_camera)
icon("toolbar_camera_waiting", 28, ORANGE, g_camera)
icon("share_normal", 28, WHITE, g_share)
icon("share_normal_focus", 28, WHITE_DIM, g_share)
icon("share_pressed_disable", 28, GREY, g_share)
icon("share_close", 28, GREEN, g_share)
icon("share_close_focus", 28, "2A9D48", g_share)
icon("participant_normal", 28, WHITE, g_people)
icon("participant_focus", 28, WHITE_DIM, g_people)
icon("participant_disable", 28, GREY, g_people)
icon("chat_normal", 28, WHITE, g_chat)
icon("chat_focus", 28, WHITE_DIM, g_chat)
icon("chat_normal_disable", 28, GREY, g_chat)
icon("more_normal", 28, WHITE, g_more)
icon("more_focus", 28, WHITE_DIM, g_more)
icon("meeting_exit", 24, RED, g_exit)
icon("meeting_exit_pressed", 24, RED_DARK, g_exit)
icon("voice_open", 24, WHITE, g_speaker)
icon("voice_close", 24, WHITE, lambda: g_speaker(True))
icon("abandonPresenter applyingPresenter", 28, WHITE, g_presenter)
icon("abandonPresenter_p applyingPresenter_p", 28, WHITE_DIM, g_presenter)
icon("packupVideo_v hideVideo_v", 24, WHITE, g_collapse_v)
icon("hideVideo_h", 24, WHITE, g_eye)
icon("singleVideo_v", 24, WHITE, g_single_video)
icon("video_drag", 24, WHITE, g_drag)
icon("screen_selected", 20, BLUE, lambda: g_check_circle(True))

# Sheets of the meeting room (audio, video, share), 24 points.
icon("speak", 24, BLUE, g_mic)
icon("speak_applying", 24, ORANGE, g_hand)
icon("disableMicrophone", 24, BLUE, lambda: g_mic(True))
icon("frontCamera", 24, BLUE, g_front_camera)
icon("backCamera", 24, BLUE, g_back_camera)
icon("closeVideo", 24, BLUE, lambda: g_camera(True))
icon("closeVideo_disable", 24, GREY, lambda: g_camera(True))
icon("camera_local", 24, BLUE, g_eye)
icon("camera_broadcast", 24, BLUE, g_video_plus)
icon("camera_applying", 24, ORANGE, g_hand)
icon("disableCamera", 24, BLUE, lambda: g_camera(True))
icon("createWB", 24, BLUE, g_whiteboard)
icon("openFile", 24, BLUE, g_document)
icon("picture", 24, BLUE, g_picture)
icon("photo", 24, BLUE, g_photo)
icon("menu_share_new_disable", 24, GREY, g_whiteboard)
icon("menu_share_doc_disable", 24, GREY, g_document)
icon("menu_share_picture_disable", 24, GREY, g_picture)
icon("menu_share_photo_disable", 24, GREY, g_photo)
icon("share_screen", 24, BLUE, g_share)
icon("share_tool share_tool_switch", 24, WHITE, g_more)
icon("share_tool_mark", 24, WHITE, g_pen)
icon("share_tool_mark_disable", 24, GREY, g_pen)
icon("share_tool_doc", 24, WHITE, g_document)
icon("share_tool_pic", 24, WHITE, g_picture)
icon("share_tool_screen", 24, WHITE, g_share)
icon("share_tool_takephoto", 24, WHITE, g_photo)
icon("share_tool_whiteboard", 24, WHITE, g_whiteboard)

# The more page and its rows, 22 points.
icon("more_icon", 22, DARK, g_more)
icon("more_about", 22, BLUE, g_info)
icon("more_icon_apply_admin", 22, BLUE, g_shield)
icon("more_icon_admin", 22, ORANGE, g_shield)
icon("more_layout", 22, BLUE, g_layout)
icon("more_layout_close", 20, GREY, g_close)
icon("more_meeting_call", 22, BLUE, g_phone)
icon("more_invite_meeting", 22, BLUE, g_invite)
icon("more_call_invite", 22, BLUE, g_phone)
icon("more_settings", 22, BLUE, g_gear)
icon("more_record", 22, RED, g_record)
icon("more_record_stop", 22, RED, lambda: g_record(True))
icon("more_skin", 22, BLUE, g_sparkle)
icon("more_icon_video_mirror", 22, BLUE, g_mirror)
icon("close_skin close", 20, GREY, g_close)
icon("translation_selected", 20, BLUE, g_check)

# Participants, 20 points.
icon("confParterCamera_black", 20, DARK, g_camera)
icon("confParterCamera_blackHL", 20, GREY, g_camera)
icon("confParterCamera_blue", 20, BLUE, g_camera)
icon("confParterCamera_blueHL", 20, BLUE_DARK, g_camera)
icon("confParterCamera_wait", 20, ORANGE, g_camera)
icon("confParterCamera_waitDisable", 20, LIGHT, g_camera)
icon("confParterSpeaker_black", 20, DARK, g_mic)
icon("confParterSpeaker_blackHL", 20, GREY, g_mic)
icon("confParterSpeaker_blue", 20, BLUE, g_mic)
icon("confParterSpeaker_wait", 20, ORANGE, g_mic)
icon("confParterSpeaker_waitDisable", 20, LIGHT, g_mic)
icon("confParter_chair", 16, ORANGE, g_crown)
icon("confParter_presenter", 16, BLUE, g_presenter)
icon("confPater_call", 20, GREEN, g_phone)
icon("state_online", 10, GREEN, g_dot)
icon("state_meeting", 10, ORANGE, g_dot)
icon("state_offline", 10, GREY, g_dot)

# Sign-in, join and the meeting list.
icon("join_login_arrow", 16, GREY, g_chevron_down)
icon("join_login_arrow_press", 16, BLUE, g_chevron_down)
icon("join_login_meeting_delete", 16, GREY, g_close_circle)
icon("deleteServer", 18, GREY, g_close_circle)
icon("IndicatorArrow", 14, GREY, g_chevron_right)
icon("login_qq", 36, BLUE, g_qq)
icon("login_wechat", 36, GREEN, g_wechat)
icon("meeting_icon_appointment", 32, WHITE, g_calendar)
icon("meeting_icon_join", 32, WHITE, g_enter)
icon("meeting_icon_meeting", 32, WHITE, g_video_plus)
icon("enterMeeting", 20, BLUE, g_enter)
icon("meeting_info_share", 20, BLUE, g_invite)
icon("icon_meeting_search icon_search", 16, GREY, g_search)
icon("icon_team", 20, BLUE, g_team)
icon("list_collection", 20, ORANGE, g_star)
icon("meeting tab_phonebook tabbar_icon_me", 24, GREY, None)
icon("meeting_focus tab_phonebook_focus tabbar_icon_me_focus", 24, BLUE, None)
icon("check_on", 20, BLUE, lambda: g_check_circle(True))
icon("check_off", 20, GREY, lambda: g_check_circle(False))
icon("disable", 20, GREY, lambda: g_mic(True))

# Contacts and phone calls.
icon("contact_phonebook phonebook", 24, BLUE, g_book)
icon("contact_user call_user", 24, BLUE, g_person)
icon("call_group_user", 24, BLUE, g_people)
icon("user_meeting_call", 24, GREEN, g_phone)
icon("callbtn_call", 60, GREEN, g_phone_circle)
icon("callbtn_refuse", 60, RED, lambda: g_phone_circle(True))
icon("callbtn_refuse_press", 60, RED_DARK, lambda: g_phone_circle(True))
icon("synchronous_icon", 24, BLUE, g_sync)
icon("synchronous_phonebook", 40, BLUE, g_book)
icon("synchronous_bg", 80, LIGHT, g_dot)

# Smart pen and settings.
icon("Bluetooth", 24, BLUE, g_bluetooth)
icon("Setting", 18, DARK, g_gear)
icon("PeripheralSearch", 24, BLUE, g_search)
icon("SearchLoading ConnectLoading", 20, BLUE, g_spinner)

# Votes.
icon("vote_btn", 44, BLUE, g_vote)
icon("vote_over_btn", 44, GREY, g_vote)
icon("waiver_btn", 44, GREY, g_flag)

# Empty states and placeholders, large and light.
icon("NoBookMeeting", 120, LIGHT, g_calendar)
icon("noSearchResult", 120, LIGHT, g_search)
icon("VNCDefault", 120, LIGHT, g_share)
icon("ShareLogo", 60, BLUE, g_video_plus)

# Settings, about and the private server.
icon("avatar", 48, WHITE, lambda: [disc(12, 12, 12)] + [("paint", "9CC3FF", turned(x, 0.7, 0)) for x in g_person()])
icon("tab_setting", 24, GREY, None)
icon("tab_settingselected", 24, BLUE, None)
icon("login_logo", 72, BLUE, g_logo)
icon("openHistory", 16, GREY, g_chevron_down)
icon("closeHistory", 16, BLUE, g_chevron_up)

# The home page: the three big buttons (white on a disc of the button's colour), the week row.
icon("joinmeeting", 50, "4DB873", lambda: in_disc(g_enter, cut=False))
icon("home_icon_immediately", 50, "2785FF", lambda: in_disc(g_camera, cut=False))
icon("bookmeeting", 50, "9B6DFF", lambda: in_disc(g_calendar, cut=False))
icon("BookMeetingPastWeek", 13, BLUE, g_calendar)
icon("MeetingDetailArrow", 5, GREY, g_detail_arrow)

# Contacts' groups.
icon("icon_group", 25, BLUE, lambda: in_disc(g_people, 0.62))
icon("icon_collection", 25, ORANGE, lambda: in_disc(g_star, 0.62))
icon("contact_group_empty", 120, LIGHT, g_people)
icon("create_icon", 22, BLUE, g_people_plus)

# Recorded files and documents.
icon("file_icon_video", 40, BLUE, g_video_file)
icon("icon_file_empty", 150, LIGHT, g_video_file_outline)
icon("file", 30, BLUE, g_document)
icon("folder", 30, ORANGE, g_folder)

# Whiteboard marking: the eraser, the pen in each of the eight colours (numbered 1 to 8, as the
# colour buttons' tags less 100).
icon("eraser_normal", 28, DARK, g_eraser)
icon("eraser_selected", 28, BLUE, g_eraser)
PEN_COLOURS = ["1E1E1E", "FFFFFF", "1467C4", "14ACE4", "19B53E", "F5C813", "FF5B0B", "EF3434"]
for _i, _c in enumerate(PEN_COLOURS, 1):
    icon("penColor_normal_%d" % _i, 28, DARK, lambda c=_c: g_pen_colour(c, False))
    icon("penColor_selected_%d" % _i, 28, BLUE, lambda c=_c: g_pen_colour(c, True))

# Media share: what shows while no picture is there (on black).
icon("mediaDefault", 120, "5A6470", g_single_video)
icon("mediaPureAudio", 120, "5A6470", g_speaker)

# Sign-up and account linking done (on the blue header).
icon("regist_success_icon", 60, WHITE, lambda: g_check_circle(True))

TABS = {"meeting": g_video_plus, "tab_phonebook": g_book, "tabbar_icon_me": g_person, "tab_setting": g_gear}


def glyph_of(name, entry):
    if entry[2] is not None:
        return entry[2]()
    return TABS[name.replace("_focus", "").replace("selected", "")]()


# Plain shapes drawn whole (no glyph): backgrounds and stretchable panels.
PANELS = {
    # name: (width pt, height pt, colour, corner radius pt, alpha)
    "login_btn": (44, 44, BLUE, 6, 255),
    "login_btn_pressed": (44, 44, BLUE_DARK, 6, 255),
    "share_tool_background": (44, 220, "000000", 8, 150),
    "share_screen_bg": (160, 100, "1F2A36", 8, 255),
    "popSheetBK_iPad": (60, 60, SHEET, 10, 255),
    "popSheetBK_iPad_Left": (60, 60, SHEET, 10, 255),
    "popoverBK": (60, 60, WHITE, 10, 255),
    # the whiteboard's floating tool bar unfolded: the main button, its gap and seven tool buttons
    "wb_toolBarBackground": (350, 42, "000000", 21, 150),
    "wb_toolBarBackground_5s": (295, 36, "000000", 18, 150),
}

# ---------------------------------------------------------------- rendering

SCALE = 2  # @2x
SS = 4  # samples per pixel side


def rgb(hex6):
    return tuple(int(hex6[i:i + 2], 16) for i in (0, 2, 4))


def render_glyph(pt, colour, shapes):
    """Fills in the icon's colour and ("paint", colour, shape) layers, painted in order; ("cut", shape)
    clears every layer."""
    size = pt * SCALE
    k = 24.0 / size  # grid units per pixel
    layers = [(rgb(colour), s) if not isinstance(s, tuple) else (rgb(s[1]), s[2]) for s in shapes
              if not isinstance(s, tuple) or s[0] == "paint"]
    cuts = [s[1] for s in shapes if isinstance(s, tuple) and s[0] == "cut"]
    out = bytearray()
    offs = [(i + 0.5) / SS for i in range(SS)]
    for py in range(size):
        out.append(0)
        for px in range(size):
            # Quick reject: the distance at the pixel centre.
            cx, cy = (px + 0.5) * k, (py + 0.5) * k
            dmin = min(f(cx, cy) for _, f in layers)
            if dmin > k:
                out += bytes((0, 0, 0, 0))
                continue
            hit, sr, sg, sb = 0, 0, 0, 0
            for oy in offs:
                for ox in offs:
                    x, y = (px + ox) * k, (py + oy) * k
                    if any(c(x, y) <= 0 for c in cuts):
                        continue
                    top = None
                    for col, f in layers:
                        if f(x, y) <= 0:
                            top = col
                    if top is not None:
                        hit += 1
                        sr, sg, sb = sr + top[0], sg + top[1], sb + top[2]
            a = (hit * 255 + SS * SS // 2) // (SS * SS)
            if not a:
                out += bytes((0, 0, 0, 0))
                continue
            out += bytes(((sr + hit // 2) // hit, (sg + hit // 2) // hit, (sb + hit // 2) // hit, a))
    return size, size, bytes(out)


def render_panel(wpt, hpt, colour, rpt, alpha):
    w, h, rr = wpt * SCALE, hpt * SCALE, rpt * SCALE
    shape = box(0, 0, w, h, rr)
    r, g, b = rgb(colour)
    out = bytearray()
    offs = [(i + 0.5) / SS for i in range(SS)]
    for py in range(h):
        out.append(0)
        for px in range(w):
            if shape(px + 0.5, py + 0.5) < -1:
                out += bytes((r, g, b, alpha))
                continue
            hit = sum(1 for oy in offs for ox in offs if shape(px + ox, py + oy) <= 0)
            a = (hit * alpha + SS * SS // 2) // (SS * SS)
            out += bytes((r, g, b, a)) if a else bytes((0, 0, 0, 0))
    return w, h, bytes(out)


def png(w, h, raw):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def exists(bundle, name):
    return any(os.path.exists(os.path.join(bundle, name + s)) for s in ("@2x.png", ".png", "@3x.png"))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    redo = "--all" in sys.argv
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    bundle = args[0] if args else os.path.join(root, "app", "bundle")
    made = 0
    for name in sorted(set(ICONS) | set(PANELS)):
        path = os.path.join(bundle, name + "@2x.png")
        if not redo and exists(bundle, name):
            continue
        if name in PANELS:
            w, h, raw = render_panel(*PANELS[name])
        else:
            pt, colour, _, _ = ICONS[name]
            w, h, raw = render_glyph(pt, colour, glyph_of(name, ICONS[name]))
        with open(path, "wb") as f:
            f.write(png(w, h, raw))
        made += 1
    print("drew %d icons into %s" % (made, bundle))


if __name__ == "__main__":
    main()
