; a level's sounds
(playlist (name "vh2_1") (repeat none)
  (playlist (name "Steps.AURPlayListModel#0"))
  (sound (spatialized YES) (preload 1) (unloadonstop no) (gain "0.5")
    (bundle (path "sounds/vh2_1") (name "door") (extension "m4a"))
    (bundle (name "other")))
  (sound (bundle (path "a"))))
