print('2' == 2, None == 0)
