import ev3
ev3.leds.set_color("RIGHT","RED")
ev3.leds.set_color("LEFT","GREEN")
