#include "emulator/demo_keyboard.h"

// The built-in demo board: a 75% layout with a knob above its right end (so the board
// stays 16 keys wide), one KLE row per line. Layout
// alternatives sit right of their row (backspace, enter, left shift) or below the
// board (bottom rows); label 8 names their group and choice. As on real boards, the ISO
// Enter is the ANSI Enter's switch (3,13) and the ISO # key sits left of it (3,12).
const char* const DEMO_DEFINITION_JSON =
    R"json({"name":"ZQ75","matrix":{"rows":6,"cols":16},"layouts":{"labels":["Split Backspace",["Enter","ANSI","ISO"],"Split Left Shift",["Bottom Row","Standard","Tsangan","WKL"]],"keymap":[
  [{"x":14},"0,0\n\n\n\n\n\n\n\n\ne","0,1\n\n\n\n\n\n\n\n\ne"],
  [{"y":0.25},"0,0","0,1","0,2","0,3","0,4","0,5","0,6","0,7","0,8","0,9","0,10","0,11","0,12","0,13","0,14","0,15"],
  [{"y":0.25},"1,0","1,1","1,2","1,3","1,4","1,5","1,6","1,7","1,8","1,9","1,10","1,11","1,12",{"w":2},"1,13\n\n\n0,0","1,15",{"x":1.5},"1,13\n\n\n0,1","1,14\n\n\n0,1"],
  [{"w":1.5},"2,0","2,1","2,2","2,3","2,4","2,5","2,6","2,7","2,8","2,9","2,10","2,11","2,12",{"w":1.5},"2,13\n\n\n1,0","2,15",{"x":2.75,"w":1.25,"h":2,"x2":-0.25,"w2":1.5,"h2":1},"3,13\n\n\n1,1"],
  [{"w":1.75},"3,0","3,1","3,2","3,3","3,4","3,5","3,6","3,7","3,8","3,9","3,10","3,11",{"w":2.25},"3,13\n\n\n1,0","3,15",{"x":1.75},"3,12\n\n\n1,1"],
  [{"w":2.25},"4,0\n\n\n2,0","4,2","4,3","4,4","4,5","4,6","4,7","4,8","4,9","4,10","4,11",{"w":1.75},"4,13","4,14","4,15",{"x":1.75,"w":1.25},"4,0\n\n\n2,1","4,1\n\n\n2,1"],
  [{"w":1.25},"5,0\n\n\n3,0",{"w":1.25},"5,1\n\n\n3,0",{"w":1.25},"5,2\n\n\n3,0",{"w":6.25},"5,6\n\n\n3,0","5,9\n\n\n3,0","5,10\n\n\n3,0","5,11\n\n\n3,0","5,13","5,14","5,15"],
  [{"y":0.75,"w":1.5},"5,0\n\n\n3,1","5,1\n\n\n3,1",{"w":1.5},"5,2\n\n\n3,1",{"w":6},"5,6\n\n\n3,1","5,9\n\n\n3,1","5,10\n\n\n3,1","5,11\n\n\n3,1"],
  [{"w":1.5},"5,0\n\n\n3,2",{"x":1,"w":1.5},"5,2\n\n\n3,2",{"w":6},"5,6\n\n\n3,2","5,9\n\n\n3,2","5,10\n\n\n3,2","5,11\n\n\n3,2"]]},"customKeycodes":[{"name":"截图","title":"屏幕截图 (Win+Shift+S)","shortName":"SNIP"},{"name":"官网","title":"打开厂商网站","shortName":"KSHOP"},{"name":"层\n循环","title":"在层0到层3之间循环切换","shortName":"LCYC"}],"lighting":"kelorgb","kelo":{"kabu":true,"midi":"advanced","dial":true,"rgb_matrix_control":"advanced","underglow_rgb_matrix":"advanced","rgb_indicators":"advanced"}})json";
