# The python twin of my-shop-rates.zv and its Rates.zv.
VAT_PERCENT = 20
SHIPPING = 450
DISCOUNT = 0.25
BULK_LIMIT = 10000000000
REFUND_FEE = -75
OPEN = True
MARK = "$"
SMALL_ORDER = 300
SHOP = "Corner Shop"
DAY = 24 * 60 * 60
PARCEL_KG = 2.5
FIRST_ORDER = 4000000000
WELCOME = "Welcome to " + SHOP

def gross(net): return net + net * VAT_PERCENT // 100
def discounted(price): return price * (1.0 - DISCOUNT)
def bulk(total): return total >= BULK_LIMIT
def shipping(items, total):
    if total < SMALL_ORDER: return SHIPPING * 2
    if items > 3: return 0
    return SHIPPING
def refund(amount): return amount + REFUND_FEE
def days(seconds): return seconds // DAY
def fits(kg): return kg <= PARCEL_KG
def order_number(n): return (FIRST_ORDER + n) % 2**32
def banner(): return SHOP + " is open " + MARK if OPEN else "closed"

basket = [("tea", 350, 2), ("mug", 1200, 1)]
net = sum(c * n for _, c, n in basket)
print(banner())
print(WELCOME)
print(net, gross(net))
print(shipping(len(basket), net), shipping(5, net), shipping(1, 120))
print(discounted(80.0))
print(str(bulk(9999999999)).lower(), str(bulk(10000000000)).lower())
print(refund(500))
print(days(1000000))
print(str(fits(2.4)).lower(), str(fits(2.6)).lower(), order_number(7))
