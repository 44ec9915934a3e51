def time_pulse_us(pin, level, timeout): return 580
