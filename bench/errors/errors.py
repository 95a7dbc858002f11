# A division by a zero parameter, raised and caught 10^6 times.
def divide(a, b):
    return a // b

caught = 0
i = 0
while i < 1000000:
    try:
        divide(i, 0)
    except ZeroDivisionError as e:
        caught += 1
    i += 1
print(caught)
